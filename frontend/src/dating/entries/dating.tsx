import { mount_page } from '../../site/mount';
import { DatingPage } from '../dating_page';

mount_page(DatingPage);
