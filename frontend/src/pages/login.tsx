import { mount_page } from '../site/mount';
import { LoginPage } from '../account/login_page';

mount_page(LoginPage);
