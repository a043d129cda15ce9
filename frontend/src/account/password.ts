// The forgotten-password and reset-password requests: plain JSON requests without the session's
// token or the service's cookies. Each answers null on success or the text to show.
import { failure_text, read_json_body, service_fetch, thrown_text } from '../platform/service';

async function plain_post(path: string, body: unknown): Promise<string | null> {
  try {
    const response = await service_fetch(path, { method: 'POST', body, credentials: 'omit' });
    if (response.ok) return null;
    return failure_text(await read_json_body(response), 'Something went wrong');
  } catch (error) {
    return thrown_text(error);
  }
}

export function request_password_reset(email: string): Promise<string | null> {
  return plain_post('/api/auth/forgot-password', { email });
}

export function reset_password(token: string, newPassword: string): Promise<string | null> {
  return plain_post('/api/auth/reset-password', { token, newPassword });
}

// The shortest password the sign-in and sign-up forms take. A reset asks for as many, or the new
// password could not be used to sign in.
export const ACCOUNT_PASSWORD_MIN_LENGTH = 12;
