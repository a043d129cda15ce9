import { mount_page } from '../../site/mount';
import { CommunityEnglish } from '../community/community_page';
import '../service.css';

mount_page(CommunityEnglish);
