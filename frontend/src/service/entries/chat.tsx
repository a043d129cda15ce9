import { mount_page } from '../../site/mount';
import { RemoteChatPage } from '../chat/remote_chat_page';
import '../service.css';

mount_page(RemoteChatPage);
