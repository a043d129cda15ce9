import { mount_page } from '../site/mount';
import { App } from '../frame/app';

mount_page(App);
