import { mount_page } from '../../site/mount';
import { KivonetPage } from '../kivonet/kivonet_page';
import '../service.css';

mount_page(KivonetPage);
