import { mount_page } from '../../site/mount';
import { SellerSwedish } from '../seller/seller_page';
import '../service.css';

mount_page(SellerSwedish);
