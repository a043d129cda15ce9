import { mount_page } from '../../site/mount';
import { MarketplaceEnglish } from '../marketplace/marketplace_page';
import '../service.css';

mount_page(MarketplaceEnglish);
