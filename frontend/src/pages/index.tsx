import { mount_page } from '../site/mount';
import { Splash } from '../site/splash';

mount_page(Splash);
