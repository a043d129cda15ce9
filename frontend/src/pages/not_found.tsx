import { mount_page } from '../site/mount';
import { NotFound } from '../site/not_found';

mount_page(NotFound);
