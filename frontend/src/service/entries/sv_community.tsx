import { mount_page } from '../../site/mount';
import { CommunitySwedish } from '../community/community_page';
import '../service.css';

mount_page(CommunitySwedish);
