import { mount_page } from '../../site/mount';
import { MarketplaceSwedish } from '../marketplace/marketplace_page';
import '../service.css';

mount_page(MarketplaceSwedish);
