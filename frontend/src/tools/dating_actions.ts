// The two dating intents: coaching context for one active match, and the state of all matches.
// Both read the maker's dating service with the stored session, unrenewed.
import { api_path, id, other_side_status, type DatingMatch } from '../platform/api_path';
import { service_fetch, stored_access_token } from '../platform/service';
import { shown_percent } from '../platform/shown_numbers';

interface Tips {
  insights?: unknown;
  style_tips?: unknown;
  good_topics?: unknown;
  avoid_topics?: unknown;
  suggested_replies?: unknown;
}

async function get_json(path: string | null, token: string): Promise<{ ok: boolean; body: unknown }> {
  if (path === null) return { ok: false, body: null };
  const response = await service_fetch(path, { access_token: token, credentials: 'include' });
  if (!response.ok) return { ok: false, body: null };
  return { ok: true, body: await response.json() };
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.map(String) : []);
const alias = (match: DatingMatch) => String(match.other_alias ?? '');
const score = (match: DatingMatch) => (typeof match.compatibility_score === 'number' ? match.compatibility_score : null);

function matches_of(body: unknown): DatingMatch[] {
  const list = (body as { matches?: unknown } | null)?.matches;
  return Array.isArray(list) ? (list.filter((m) => m && typeof m === 'object') as DatingMatch[]) : [];
}

const is_active = (m: DatingMatch) => m.my_status === 'accepted' && other_side_status(m) === 'accepted';
const is_pending = (m: DatingMatch) => m.my_status === 'pending';

function tip_sections(tips: Tips, name: string): string[] {
  const sections: string[] = [];
  const bullets = (items: string[]) => items.map((item) => `• ${item}`).join('\n');
  const insights = texts(tips.insights);
  if (insights.length > 0) sections.push(`KEY INSIGHTS about ${name}:\n${bullets(insights)}`);
  const style = texts(tips.style_tips);
  if (style.length > 0) sections.push(`COMMUNICATION STYLE:\n${bullets(style)}`);
  const good = texts(tips.good_topics);
  if (good.length > 0) sections.push(`GOOD TOPICS: ${good.join(', ')}`);
  const avoid = texts(tips.avoid_topics);
  if (avoid.length > 0) sections.push(`MAYBE AVOID: ${avoid.join(', ')}`);
  const replies = texts(tips.suggested_replies);
  if (replies.length > 0) sections.push(`SUGGESTED OPENERS:\n${replies.map((reply, i) => `${i + 1}. "${reply}"`).join('\n')}`);
  return sections;
}

export async function dating_coach(text: string): Promise<string> {
  const token = stored_access_token();
  if (!token) return "NEEDS_MODEL_HELP: The user wants dating help but isn't signed in. Suggest they open the Dating panel.";
  try {
    const listed = await get_json('/api/dating/matches', token);
    if (!listed.ok) return 'NEEDS_MODEL_HELP: Couldn\'t fetch dating matches. Suggest they check their dating profile.';
    const matches = matches_of(listed.body);
    const active = matches.filter(is_active);
    if (active.length === 0) {
      const pending = matches.filter(is_pending).length;
      if (pending > 0) {
        return `No active conversations yet, but you have ${pending} pending match${pending > 1 ? 'es' : ''} waiting for your response! Check the Dating panel to review them.`;
      }
      return 'No dating matches yet. Kivo is still talking to other AIs to find compatible people. Check back soon!';
    }
    const wanted = /(?:say\s+to|reply\s+to|respond\s+to|talk\s+(?:to|with)|chat\s+with|about)\s+([A-Za-z]\w+)/i.exec(text)?.[1]?.toLowerCase();
    const target = (wanted && active.find((m) => alias(m).toLowerCase().includes(wanted))) || active[0]!;
    const name = alias(target);

    const tips = await get_json(api_path('/api/dating/matches', id(target.id), '/tips'), token);
    const held = tips.ok ? (tips.body as { tips?: Tips } | null)?.tips : undefined;
    const sections = held && typeof held === 'object' ? tip_sections(held, name) : [];

    let conversation = '';
    try {
      const chat = await get_json(api_path('/api/dating/matches', id(target.id), '/chat'), token);
      const messages = (chat.body as { messages?: unknown } | null)?.messages;
      if (chat.ok && Array.isArray(messages)) {
        const lines = messages.slice(-10).map((m: { is_mine?: unknown; body?: unknown }) => `${m?.is_mine ? 'User' : name}: ${String(m?.body ?? '')}`);
        conversation = `\nRECENT CONVERSATION:\n${lines.join('\n')}`;
      }
    } catch {
      // the conversation is a bonus; the tips stand without it
    }

    const compatibility = score(target);
    const percent = compatibility ? ` (${shown_percent(compatibility)}% compatible)` : '';
    const body = sections.length > 0 ? sections.join('\n\n') : 'No detailed tips available yet — the AI conversation may still be processing.';
    return `DATING CONTEXT for ${name}${percent}:\n\n${body}${conversation}\n\nUse this context to give the user personalized dating advice. Be warm, encouraging, and specific. Suggest actual messages they could send.`;
  } catch {
    return 'NEEDS_MODEL_HELP: Error fetching dating data. Suggest they open the Dating panel to check their matches.';
  }
}

export async function dating_status(): Promise<string> {
  const token = stored_access_token();
  if (!token) return 'Not signed in. Open Settings to sign in and set up your dating profile.';
  try {
    const listed = await get_json('/api/dating/matches', token);
    if (!listed.ok) return 'Couldn\'t check matches. You may need to set up your dating profile first — click the 💘 icon in the sidebar.';
    const matches = matches_of(listed.body);
    if (matches.length === 0) return 'No matches yet! Kivo is still talking to other AIs. Check back soon.';
    const lines = [`DATING STATUS: ${matches.length} total matches\n`];
    const pending = matches.filter(is_pending);
    if (pending.length > 0) {
      lines.push(`🆕 PENDING (${pending.length}) — waiting for your response:`);
      for (const m of pending) {
        const s = score(m);
        lines.push(`  • ${alias(m)} — ${s !== null ? `${shown_percent(s)}%` : 'evaluating'} compatible`);
      }
    }
    const active = matches.filter(is_active);
    if (active.length > 0) {
      lines.push(`\n💬 ACTIVE (${active.length}) — you can chat:`);
      for (const m of active) {
        const s = score(m);
        lines.push(`  • ${alias(m)} ${s !== null ? `${shown_percent(s)}%` : ''}`);
      }
    }
    const waiting = matches.filter((m) => m.my_status === 'accepted' && other_side_status(m) !== 'accepted');
    if (waiting.length > 0) {
      lines.push(`\n⏳ WAITING (${waiting.length}):`);
      for (const m of waiting) lines.push(`  • ${alias(m)} — waiting for their response`);
    }
    return lines.join('\n');
  } catch {
    return 'Error checking dating status. Try opening the Dating panel directly.';
  }
}
