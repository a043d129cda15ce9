import { mount_page } from '../../site/mount';
import { SvDatingPage } from '../sv_dating_page';

mount_page(SvDatingPage);
