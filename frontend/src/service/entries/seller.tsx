import { mount_page } from '../../site/mount';
import { SellerEnglish } from '../seller/seller_page';
import '../service.css';

mount_page(SellerEnglish);
