import { mount_page } from '../site/mount';
import { ResetPasswordPage } from '../account/reset_password_page';

mount_page(() => <ResetPasswordPage token={new URLSearchParams(window.location.search).get('token')} />);
