import { mount_page } from '../../site/mount';
import { AdminPage } from '../admin/admin_page';
import '../service.css';

mount_page(AdminPage);
