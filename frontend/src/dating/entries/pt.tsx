import { mount_page } from '../../site/mount';
import { DatingMarketingPage } from '../dating_marketing';

mount_page(() => <DatingMarketingPage lang="pt" />);
