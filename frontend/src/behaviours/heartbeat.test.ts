import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FetchFake } from '../chat/fetch_fake';
import { install_ipc, not_found, remove_ipc, type IpcCall } from '../test_support/fake_ipc';

// Every case starts from a freshly loaded page: its own instance of the module.
let hb: typeof import('./heartbeat');

// The native side as the page sees it: an answer (or a rejection text) per command, each call
// recorded; an answer may take a while on the fake clock.
interface Native {
  answers: Record<string, unknown>;
  failures: Record<string, string>;
  delays: Record<string, number>;
  calls: IpcCall[];
}

let native: Native;
let fetches: FetchFake;
let logs: string[];
let warnings: string[];

function install_bridge() {
  native.calls = install_ipc(
    {},
    {
      otherwise: async (cmd) => {
        const delay = native.delays[cmd];
        if (delay) await new Promise((done) => setTimeout(done, delay));
        if (cmd in native.failures) throw native.failures[cmd];
        if (cmd in native.answers) return native.answers[cmd];
        return not_found(cmd);
      },
    },
  ).calls;
}

const calls = (cmd: string) => native.calls.filter((c) => c.cmd === cmd).length;
const at = (text: string) => vi.setSystemTime(new Date(text));

beforeEach(async () => {
  vi.useFakeTimers();
  at('2026-03-02T10:00:00');
  native = {
    answers: { calendar_today: 'No events today', system_battery: { charge: 87, status: 2 }, imessage_read: [], weather: 'Lisbon: ☀️ +18°C', notify: 'notified' },
    failures: {},
    delays: {},
    calls: [],
  };
  install_bridge();
  fetches = new FetchFake();
  vi.stubGlobal('fetch', fetches.fetch);
  logs = [];
  warnings = [];
  vi.spyOn(console, 'log').mockImplementation((...parts: unknown[]) => void logs.push(parts.map(String).join(' ')));
  vi.spyOn(console, 'warn').mockImplementation((...parts: unknown[]) => void warnings.push(parts.map(String).join(' ')));
  vi.resetModules();
  hb = await import('./heartbeat');
});

afterEach(() => {
  hb.stop_heartbeat();
  remove_ipc();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

// A running heartbeat whose ticks the test makes itself, at the times it sets.
function start_by_hand() {
  const now = Date.now();
  hb.start_heartbeat();
  vi.clearAllTimers(); // which also puts the fake clock back to its start
  vi.setSystemTime(now);
}

// One tick, with the fake clock running (in small steps) until it is done.
async function tick() {
  let finished = false;
  const done = hb.run_heartbeat().finally(() => {
    finished = true;
  });
  await vi.advanceTimersByTimeAsync(0);
  while (!finished) await vi.advanceTimersByTimeAsync(100);
  await done;
}

function listen() {
  const results: Array<[string, string]> = [];
  const errors: Array<[string, string, unknown]> = [];
  hb.on_heartbeat_result((id, result) => results.push([id, result]));
  hb.on_heartbeat_error((id, name, error) => errors.push([id, name, error]));
  return { results, errors };
}

describe('heartbeat timing', () => {
  it('ticks 30 s after the start and then every 15 minutes, and a stopped heartbeat runs no pending tick', async () => {
    hb.start_heartbeat();
    expect(logs).toContain('[Kivo Heartbeat] Started (15-minute interval)');
    await vi.advanceTimersByTimeAsync(29999);
    expect(calls('system_battery')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls('system_battery')).toBe(1);
    // The interval counts from the start, so at its first tick the check that ran at +30 s is
    // not yet 15 minutes old; it runs again at the second.
    await vi.advanceTimersByTimeAsync(900000 - 30000);
    expect(calls('system_battery')).toBe(1);
    await vi.advanceTimersByTimeAsync(900000);
    expect(calls('system_battery')).toBe(2);

    hb.stop_heartbeat();
    hb.start_heartbeat();
    hb.stop_heartbeat();
    await vi.advanceTimersByTimeAsync(3600000);
    expect(calls('system_battery')).toBe(2);
  });

  it('does not run a check that succeeded at 10:00:00.5 at 10:15, and runs it at 10:30', async () => {
    native.delays.system_battery = 500;
    start_by_hand();
    await tick();
    expect(Date.now()).toBeGreaterThanOrEqual(new Date('2026-03-02T10:00:00.500').getTime());
    at('2026-03-02T10:15:00');
    await tick();
    expect(calls('system_battery')).toBe(1);
    // The inbox answered at once, at 10:00:00: exactly 15 minutes is not more than 15 minutes.
    expect(calls('imessage_read')).toBe(1);
    at('2026-03-02T10:30:00');
    await tick();
    expect(calls('system_battery')).toBe(2);
  });

  it('runs the morning briefing at the first tick between 07:00 and 08:59, once a morning', async () => {
    hb.set_heartbeat_check('morning_briefing', true);
    fetches.on('/api/tags', { body: '{"models":[]}' }).on('/api/generate', { body: '{"response":"Good morning!"}' });
    const { results } = listen();
    start_by_hand();
    const briefings = () => fetches.sent('/api/generate').length;
    for (const [time, expected] of [
      ['2026-03-02T06:59:59', 0],
      ['2026-03-02T07:00:00', 1],
      ['2026-03-02T07:15:00', 1],
      ['2026-03-02T08:59:00', 1],
      ['2026-03-03T07:10:00', 2],
      ['2026-03-03T09:00:00', 2],
      ['2026-03-03T18:00:00', 2],
    ] as const) {
      at(time);
      await tick();
      expect(briefings(), time).toBe(expected);
    }
    expect(results.filter(([id]) => id === 'morning_briefing')).toEqual([
      ['morning_briefing', 'Good morning!'],
      ['morning_briefing', 'Good morning!'],
    ]);
  });
});

describe('heartbeat switches and results', () => {
  it('leaves weather and the briefing off until switched on, whatever the stored switches hold', async () => {
    localStorage.setItem('kivo_heartbeat_config', '"garbage"');
    expect(hb.list_heartbeat_checks().map((c) => [c.id, c.enabled])).toEqual([
      ['inbox_check', true],
      ['calendar_check', true],
      ['battery_watch', true],
      ['weather_update', false],
      ['morning_briefing', false],
    ]);
    start_by_hand();
    at('2026-03-02T07:30:00');
    await tick();
    expect(calls('weather')).toBe(0);

    hb.set_heartbeat_check('weather_update', true);
    hb.set_heartbeat_check('battery_watch', false);
    expect(hb.list_heartbeat_checks().find((c) => c.id === 'weather_update')!.enabled).toBe(true);
    expect(JSON.parse(localStorage.getItem('kivo_heartbeat_config')!)).toEqual({ weather_update: true, battery_watch: false });
    at('2026-03-02T07:46:00');
    await tick();
    expect(calls('weather')).toBe(1);
    expect(calls('system_battery')).toBe(1);
  });

  it('stores a result newest first (100 kept) and tells the listeners; an empty result is only marked as run', async () => {
    const old = Array.from({ length: 100 }, (_, i) => ({ taskId: 'weather_update', result: `old ${i}`, timestamp: i }));
    localStorage.setItem('kivo_heartbeat_results', JSON.stringify(old));
    native.answers.calendar_today = 'Team sync at 14:00';
    const { results } = listen();
    start_by_hand();
    await tick();
    expect(results).toEqual([['calendar_check', 'Team sync at 14:00']]);
    const stored = JSON.parse(localStorage.getItem('kivo_heartbeat_results')!);
    expect(stored).toHaveLength(100);
    expect(stored[0]).toEqual({ taskId: 'calendar_check', result: 'Team sync at 14:00', timestamp: Date.now() });
    expect(stored[1].result).toBe('old 0');
    expect(logs).toContain('[Kivo Heartbeat] Check upcoming events: Team sync at 14:00');

    // "No events today" and a battery on power are empty results: stored nowhere, not run again
    // before they are due.
    native.answers.calendar_today = 'No events today';
    at('2026-03-02T10:31:00');
    await tick();
    at('2026-03-02T10:45:00');
    await tick();
    expect(calls('calendar_today')).toBe(2);
    expect(JSON.parse(localStorage.getItem('kivo_heartbeat_results')!)).toHaveLength(100);
    expect(results).toHaveLength(1);
  });

  it('reports the new messages of others, and a refused inbox as a failure at every tick', async () => {
    native.answers.imessage_read = [
      { sender: 'Ana', text: 'Are we still on for lunch tomorrow at noon?', is_from_me: false },
      { sender: 'me', text: 'yes', is_from_me: true },
      { sender: 'Raj', text: 'ok', is_from_me: false },
    ];
    const { results, errors } = listen();
    start_by_hand();
    await tick();
    expect(results[0]).toEqual(['inbox_check', '2 new messages: Ana: "Are we still on for lunch tomo", Raj: "ok"']);
    expect(native.calls.find((c) => c.cmd === 'imessage_read')!.args).toEqual({ from: null, limit: 5 });

    native.answers.imessage_read = [{ sender: 'Ana', text: 'hi', is_from_me: false }];
    at('2026-03-02T10:16:00');
    await tick();
    expect(results[1]).toEqual(['inbox_check', '1 new message: Ana: "hi"']);

    native.failures.imessage_read = 'iMessage is not available on Windows';
    at('2026-03-02T10:32:00');
    await tick();
    at('2026-03-02T10:33:00');
    await tick();
    expect(errors).toEqual([
      ['inbox_check', 'Check for new messages', 'iMessage is not available on Windows'],
      ['inbox_check', 'Check for new messages', 'iMessage is not available on Windows'],
    ]);
    expect(warnings).toContain('[Kivo Heartbeat] Check for new messages failed: iMessage is not available on Windows');
  });

  it('shows a card once per check, kind and text, however often the check repeats it', () => {
    expect(hb.first_showing('calendar_check', 'result', 'Calendar integration requires Outlook')).toBe(true);
    expect(hb.first_showing('calendar_check', 'result', 'Calendar integration requires Outlook')).toBe(false);
    expect(hb.first_showing('calendar_check', 'error', 'Calendar integration requires Outlook')).toBe(true);
    expect(hb.first_showing('inbox_check', 'result', 'Calendar integration requires Outlook')).toBe(true);
    expect(hb.first_showing('battery_watch', 'result', 'Battery low: 15%')).toBe(true);
    expect(hb.first_showing('battery_watch', 'result', 'Battery low: 14%')).toBe(true);
  });
});

describe('battery', () => {
  it.each([
    ['a report text, discharging', { raw: 'Now drawing from Battery Power; 15%; discharging' }, 'Battery low: 15%', 'Battery getting low'],
    ['a report text at 8%', { raw: 'InternalBattery 8%; discharging; 0:20 remaining' }, 'Battery low: 8%', 'Battery critical'],
    ['the native answer, discharging', { charge: 15, status: 1 }, 'Battery low: 15%', 'Battery getting low'],
    ['the native answer, discharging (critical)', { charge: 8, status: 5 }, 'Battery low: 8%', 'Battery critical'],
    ['the native answer at 0', { charge: 0, status: 1 }, 'Battery low: 0%', 'Battery critical'],
    ['the native answer at 20', { charge: 20, status: 1 }, '', 'Battery getting low'],
    ['the native answer at 100', { charge: 100, status: 1 }, '', null],
    ['a fractional charge', { charge: 15.4, status: 1 }, 'Battery low: 15%', 'Battery getting low'],
    ['on power', { charge: 15, status: 2 }, '', null],
    ['charging (low)', { charge: 5, status: 8 }, '', null],
    ['no battery', { charge: null, status: null }, '', null],
  ])('%s', async (_name, answer, result, card) => {
    native.answers.system_battery = answer;
    const { results, errors } = listen();
    start_by_hand();
    await tick();
    expect(errors).toEqual([]);
    expect(results.filter(([id]) => id === 'battery_watch').map(([, text]) => text)).toEqual(result ? [result] : []);
    expect(hb.battery_alert(hb.battery_text(answer))?.title ?? null).toBe(card);
  });

  it('counts an answer that is no record as a failure of the watch', async () => {
    native.answers.system_battery = 'garbage';
    const { errors } = listen();
    start_by_hand();
    await tick();
    expect(errors.map(([id]) => id)).toEqual(['battery_watch']);
  });

  it('words the proactive battery cards', () => {
    expect(hb.battery_alert('8%; discharging')).toEqual({
      id: 'battery-critical',
      title: 'Battery critical',
      body: "8% remaining. Plug in soon or I'll pause to save power.",
      emoji: '\u{1FAAB}',
      prompt: 'My battery is at 8%. Show me the top 3 processes using the most CPU so I can close power-hungry apps.',
      priority: 'urgent',
    });
    expect(hb.battery_alert('15%; discharging')).toEqual({
      id: 'battery-low',
      title: 'Battery getting low',
      body: '15% remaining on battery.',
      emoji: '\u{1F50B}',
      priority: 'medium',
    });
  });
});

describe('morning briefing', () => {
  it('asks a local model on a port that answers, and sends nothing to the cloud when none does', async () => {
    hb.set_heartbeat_check('morning_briefing', true);
    localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'tok', refreshToken: 'r' }));
    localStorage.setItem('kivo_cloud_config', JSON.stringify({ apiKey: 'sk-test', model: 'claude-sonnet-4-6', maxTokens: 4096 }));
    native.answers.calendar_today = 'Standup at 9:30';
    native.answers.imessage_read = [{ sender: 'Ana', text: 'hi', is_from_me: false }];
    fetches.on('localhost:11434/api/tags', { body: '{"models":[]}' }).on('/api/generate', { body: '{"response":"Busy day ahead."}' });
    const { results, errors } = listen();
    start_by_hand();
    at('2026-03-02T07:30:00');
    await tick();
    expect(errors).toEqual([]);
    const request = fetches.sent('/api/generate')[0]!;
    expect(request.url).toBe('http://localhost:11434/api/generate');
    expect(JSON.parse(request.body)).toMatchObject({
      model: 'gemma4:e2b',
      prompt: 'Compose a brief morning briefing from:\nCalendar: Standup at 9:30\nWeather: Lisbon: ☀️ +18°C\n1 unread messages\nKeep it warm and under 100 words.',
      options: { temperature: 0.7 },
    });
    expect(results.find(([id]) => id === 'morning_briefing')).toEqual(['morning_briefing', 'Busy day ahead.']);

    // No local server at all: the briefing fails and stays local.
    hb.stop_heartbeat();
    vi.resetModules();
    hb = await import('./heartbeat');
    fetches = new FetchFake();
    vi.stubGlobal('fetch', fetches.fetch);
    const second = listen();
    start_by_hand();
    await tick();
    expect(second.errors.map(([id]) => id)).toEqual(['morning_briefing']);
    expect(fetches.requests.length).toBeGreaterThan(0);
    expect(fetches.requests.filter((r) => !r.url.startsWith('http://localhost:'))).toEqual([]);
  });

  it('has nothing to compose when nothing is known', async () => {
    hb.set_heartbeat_check('morning_briefing', true);
    native.failures.weather = 'PowerShell failed: offline';
    native.failures.imessage_read = 'iMessage is not available on Windows';
    const { results, errors } = listen();
    start_by_hand();
    at('2026-03-02T08:00:00');
    await tick();
    expect(fetches.requests).toEqual([]);
    expect(results.filter(([id]) => id === 'morning_briefing')).toEqual([]);
    expect(errors.filter(([id]) => id === 'morning_briefing')).toEqual([]);
  });
});

describe('proactive checks', () => {
  it('notifies once in ten minutes for the same alert', async () => {
    native.answers.system_battery = { charge: 8, status: 1 };
    const cards: string[] = [];
    hb.on_proactive_alert((card) => cards.push(card.id));
    hb.start_proactive_monitor();
    expect(logs).toContain('[Kivo Proactive] Started');
    await vi.advanceTimersByTimeAsync(30000);
    expect(native.calls.filter((c) => c.cmd === 'notify').map((c) => c.args)).toEqual([
      { title: 'Battery critical', body: "8% remaining. Plug in soon or I'll pause to save power." },
    ]);
    await vi.advanceTimersByTimeAsync(600000 - 30000);
    expect(calls('system_battery')).toBe(11);
    expect(calls('notify')).toBe(1);
    await vi.advanceTimersByTimeAsync(60000);
    expect(calls('notify')).toBe(2);
    expect(cards).toEqual(['battery-critical', 'battery-critical']);
    expect(logs.filter((l) => l === '[Kivo Proactive] Alert: Battery critical')).toHaveLength(2);
  });

  it('reads the meeting about to start from the calendar', () => {
    const now = new Date('2026-03-02T08:57:00').getTime();
    expect(hb.meeting_alert('Standup — Room 4 at 9:05', now)).toEqual({
      id: 'meeting-9-5',
      title: 'Meeting starting soon',
      body: '"Standup" starts in 8 minutes',
      emoji: '\u{1F4C5}',
      prompt: 'My meeting "Standup" starts in 8 minutes. Help me prepare: enable Do Not Disturb and give me a brief summary of what I should have ready.',
      priority: 'high',
    });
    expect(hb.meeting_alert('No events today', now)).toBeNull();
    expect(hb.meeting_alert('Lunch with Ana\nBreakfast — 8:30\nLate sync — 24:61\nDemo — 9:06', now)?.id).toBe('meeting-9-6');
    expect(hb.meeting_alert('Review — 9:10', now)).toBeNull();
    expect(hb.meeting_alert(' — 9:00', now)?.body).toBe('"meeting" starts in 3 minutes');
    expect(hb.meeting_alert('Calendar integration requires Outlook on Windows . This feature will be available in a future update.', now)).toBeNull();
  });

  it('tells of a new dating match with its first insight', async () => {
    localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'tok', refreshToken: 'r' }));
    fetches
      .on('/api/dating/matches', { body: JSON.stringify({ matches: [{ id: 'm1', my_status: 'pending', their_status: 'accepted', other_alias: 'Sol', compatibility_score: 0.874 }] }) })
      .on('/api/dating/matches/m1/tips', { body: JSON.stringify({ tips: { insights: ['Loves night hikes'] } }) });
    const cards: Array<Record<string, unknown>> = [];
    hb.on_proactive_alert((card) => cards.push(card as never));
    hb.start_proactive_monitor();
    await vi.advanceTimersByTimeAsync(30000);
    expect(cards.find((c) => c.id === 'dating-match-m1')).toMatchObject({
      title: '\u{1F498} Your Kivo found someone special',
      body: 'Sol — 87% compatible\n\u{1F4A1} Loves night hikes',
      prompt:
        'I have a new dating match with Sol (87% compatible)! My AI learned: "Loves night hikes" Tell me what you know about them from the AI-to-AI conversation — their personality, what we have in common, and suggest an opening line.',
    });
    expect(fetches.sent('/api/dating/matches')[0]!.headers.get('authorization')).toBe('Bearer tok');
  });

  // The score comes from the service: the card, the notification and the prompt all show it in range.
  it.each([
    [5e299, 100],
    [-0.4, 0],
    ['0.9', 0],
    [undefined, 0],
  ])('shows a match score of %j as %i% compatible', async (score, percent) => {
    localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'tok', refreshToken: 'r' }));
    fetches.on('/api/dating/matches', { body: JSON.stringify({ matches: [{ id: 'm1', my_status: 'pending', other_alias: 'Sol', compatibility_score: score }] }) });
    const cards: Array<{ body: string; prompt?: string }> = [];
    hb.on_proactive_alert((card) => cards.push(card));
    hb.start_proactive_monitor();
    await vi.advanceTimersByTimeAsync(30000);
    const shown = `Sol — ${percent}% compatible`;
    expect(cards.map((c) => c.body)).toEqual([shown]);
    expect(cards[0]!.prompt).toContain(`with Sol (${percent}% compatible)!`);
    expect(native.calls.filter((c) => c.cmd === 'notify').map((c) => c.args.body)).toEqual([shown]);
  });

  it('gives up a dating request that hangs after 20 s, so the round ends', async () => {
    localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'tok', refreshToken: 'r' }));
    fetches.on('/api/dating/matches', { hang: true });
    // The time limit on the fake clock.
    vi.spyOn(AbortSignal, 'timeout').mockImplementation((ms) => {
      const limit = new AbortController();
      setTimeout(() => limit.abort(new DOMException('timed out', 'TimeoutError')), ms);
      return limit.signal;
    });
    hb.start_proactive_monitor();
    let ended = false;
    void hb.run_proactive_round().then(() => (ended = true));
    await vi.advanceTimersByTimeAsync(19999);
    expect(fetches.sent('/api/dating/matches')).toHaveLength(1);
    expect(ended).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ended).toBe(true);
  });
});
