import { mount_page } from '../../site/mount';
import { InvitePage } from '../kivonet/invite_page';
import '../service.css';

mount_page(InvitePage);
