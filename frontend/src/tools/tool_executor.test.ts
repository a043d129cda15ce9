import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribe_cognitive, type CognitiveEvent } from '../behaviours/cognitive';
import { execute_tool_call, execute_tool_calls, run_guarded, PolicyDenied } from './tool_executor';
import { recent_actions, reset_tool_policies, set_approval_handler, set_tool_policy } from './tool_policy';
import { parse_tool_tags, type ToolCall } from './tool_tags';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

const call = (name: string, args: Record<string, string> = {}, originalName?: string): ToolCall => ({ name, originalName, args, raw: '', source: 'xml' });

let events: CognitiveEvent[] = [];
let unsubscribe = () => {};

beforeEach(() => {
  localStorage.clear();
  reset_tool_policies();
  events = [];
  unsubscribe = subscribe_cognitive('tool_outcome', (e) => events.push(e));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  unsubscribe();
  set_approval_handler(null);
  remove_ipc();
  vi.restoreAllMocks();
});

describe('execute_tool_call', () => {
  it('refuses without a device, writing no log entry', async () => {
    const before = recent_actions().length;
    expect(await execute_tool_call(call('wifi'))).toEqual({
      tool: 'wifi',
      requestedTool: 'wifi',
      success: false,
      output: 'No device connected. Use the desktop app or connect a device remotely.',
    });
    expect(recent_actions()).toHaveLength(before);
  });

  it('refuses a name the registry lacks', async () => {
    install_ipc({});
    expect(await execute_tool_call(call('launch_rockets'))).toEqual({
      tool: 'launch_rockets',
      requestedTool: 'launch_rockets',
      success: false,
      output: 'Unknown tool: launch_rockets',
    });
  });

  it('runs an allowed tool, logs it and tells the cognitive bus', async () => {
    const ipc = install_ipc({ tool_read_file: { value: 'x'.repeat(2000) } }).calls;
    const result = await execute_tool_call(call('read_file', { path: '~/notes.txt' }));
    expect(result).toEqual({ tool: 'read_file', requestedTool: 'read_file', success: true, output: 'x'.repeat(2000), outputLength: 2000 });
    expect(ipc).toEqual([{ cmd: 'tool_read_file', args: { path: '~/notes.txt' } }]);
    expect(recent_actions()[0]).toMatchObject({
      tool: 'read_file',
      args: { path: '~/notes.txt' },
      result: 'x'.repeat(500),
      success: true,
      approved: true,
      automated: false,
      undoable: false,
    });
    expect(events).toEqual([{ type: 'tool_outcome', tool: 'read_file', success: true, durationMs: expect.any(Number) }]);
    expect(console.log).toHaveBeenCalledWith('[Kivo Tools] Executed read_file -> read_file (2000 chars)');
  });

  it('passes a native rejection on whole, as a failed result', async () => {
    const reason = `Cannot read /nope: ${'no such file '.repeat(60)}`;
    install_ipc({ tool_read_file: { reject: reason } });
    const result = await execute_tool_call(call('read_file', { path: '/nope' }));
    expect(result).toEqual({ tool: 'read_file', requestedTool: 'read_file', success: false, output: reason, outputLength: reason.length });
    expect(recent_actions()[0]).toMatchObject({ result: reason, success: false, approved: true, undoable: false });
    expect(events[0]).toMatchObject({ tool: 'read_file', success: false });
    expect(console.warn).toHaveBeenCalledWith(`[Kivo Tools] read_file -> read_file failed (${reason.length} chars)`);
  });

  it('counts a handler that yields no text as a failure', async () => {
    install_ipc({ spotify_now_playing: { value: {} } });
    const result = await execute_tool_call(call('spotify_now_playing'));
    expect(result.success).toBe(false);
    expect(result.output).toBe('No output from spotify_now_playing');
  });

  it('denies by override, with the denial entry and no native call', async () => {
    const ipc = install_ipc({ tool_read_file: { value: 'secret' } }).calls;
    set_tool_policy('read_file', 'deny');
    expect(await execute_tool_call(call('read_file', { path: '~/.ssh/id' }))).toEqual({
      tool: 'read_file',
      requestedTool: 'read_file',
      success: false,
      output: 'Tool "read_file" was denied by user policy.',
    });
    expect(ipc).toEqual([]);
    expect(recent_actions()[0]).toMatchObject({ tool: 'read_file', result: 'Denied by policy', success: false, approved: false, automated: false, undoable: false });
    expect(events).toEqual([]);
  });

  it('asks before a shell command, by the name the model used', async () => {
    const ipc = install_ipc({ tool_run_command: { value: 'hello\n' } }).calls;
    const asked: unknown[] = [];
    set_approval_handler(async (request) => {
      asked.push(request);
      return true;
    });
    const [parsed] = parse_tool_tags('<tool name="run_command" command="echo hello" />').calls;
    const result = await execute_tool_call(parsed!);
    expect(asked).toEqual([{ tool: 'shell', args: { command: 'echo hello' } }]);
    expect(result).toMatchObject({ tool: 'shell', requestedTool: 'run_command', success: true, output: 'hello\n' });
    expect(ipc.map((c) => c.cmd)).toEqual(['tool_run_command']);
    expect(recent_actions()[0]).toMatchObject({ tool: 'shell', approved: true, undoable: true });
  });

  it('refuses a send the user did not approve', async () => {
    const ipc = install_ipc({ whatsapp_send: { value: 'sent' } }).calls;
    set_approval_handler(async () => false);
    const result = await execute_tool_call(call('send_whatsapp', { to: '+4712345678', message: 'hi' }));
    expect(result.output).toBe('Tool "send_whatsapp" was denied by user policy.');
    expect(ipc).toEqual([]);
  });
});

describe('execute_tool_calls', () => {
  it('runs calls in order and formats each result', async () => {
    install_ipc({ wifi_status: { value: { network: 'home' } }, tool_run_command: { reject: 'Blocked dangerous command: rm -rf /' } });
    set_tool_policy('shell', 'allow');
    const { results, formatted } = await execute_tool_calls([call('wifi'), call('run_command', { command: 'rm -rf /' })]);
    expect(results.map((r) => [r.tool, r.requestedTool])).toEqual([
      ['wifi', 'wifi'],
      ['shell', 'run_command'],
    ]);
    expect(formatted).toBe('[wifi] OK: Connected to: home\n\n[shell] ERROR: Blocked dangerous command: rm -rf /');
  });

  it("drops an agent's calls outside its tools, without a result", async () => {
    const ipc = install_ipc({ set_timer: { value: 'Timer set for 60s' } }).calls;
    const { results } = await execute_tool_calls([call('run_command', { command: 'ls' }), call('timer', { seconds: '60' })], 'scheduler');
    expect(results.map((r) => r.tool)).toEqual(['timer']);
    expect(ipc.map((c) => c.cmd)).toEqual(['set_timer']);
    expect(console.warn).toHaveBeenCalledWith("[Agent] Blocked shell — not in Kivo Scheduler's allowed tools");
  });
});

describe('an approval under a signal', () => {
  // The user's answer arrives whenever the test says, whatever happened to the asker meanwhile.
  function slow_user() {
    const asked: Array<{ tool: string; answer: (approved: boolean) => void }> = [];
    set_approval_handler((request) => new Promise<boolean>((resolve) => asked.push({ tool: request.tool, answer: resolve })));
    return asked;
  }

  const STOPPED = { result: 'Stopped by the user', success: false, automated: false, undoable: false };

  it.each([
    { when: 'before the question', ran: [], asked: [], log: { ...STOPPED, approved: false } },
    { when: 'during the question', ran: [], asked: ['shell'], log: { ...STOPPED, approved: false } },
    { when: 'after the question', ran: ['tool_run_command'], asked: ['shell'], log: { result: 'done', success: true, approved: true } },
  ])('Stop raised $when: the tool runs only when it was approved before', async ({ when, ran, asked, log }) => {
    const ipc = install_ipc({ tool_run_command: { value: 'done' } }).calls;
    const questions = slow_user();
    const logged = recent_actions().length;
    const stop = new AbortController();
    if (when === 'before the question') stop.abort();
    const running = execute_tool_call(call('run_command', { command: 'make' }), stop.signal);
    await vi.waitFor(() => expect(questions.length).toBe(asked.length));
    if (when === 'during the question') stop.abort();
    // The user clicks Allow in any case; only an answer given before Stop counts.
    questions[0]?.answer(true);
    const outcome = await running;
    if (when === 'after the question') stop.abort();
    expect(questions.map((q) => q.tool)).toEqual(asked);
    expect(outcome.output).toBe(ran.length ? 'done' : 'Stopped by the user');
    expect(ipc.map((c) => c.cmd)).toEqual(ran);
    expect(recent_actions()).toHaveLength(logged + 1);
    expect(recent_actions()[0]).toMatchObject({ tool: 'shell', args: { command: 'make' }, ...log });
  });

  // Stop is not a refusal: the log keeps the two apart, and says whether the call was allowed.
  it.each([
    { policy: 'allow', result: 'Stopped by the user', approved: true },
    { policy: 'deny', result: 'Denied by policy', approved: false },
  ] as const)('Stop raised before a call the policy says $policy to: logged as $result', async ({ policy, result, approved }) => {
    const ipc = install_ipc({ tool_run_command: { value: 'done' } }).calls;
    set_tool_policy('shell', policy);
    const stop = new AbortController();
    stop.abort();
    const outcome = await execute_tool_call(call('run_command', { command: 'make' }), stop.signal);
    expect(ipc).toEqual([]);
    expect(outcome).toEqual({ tool: 'shell', requestedTool: 'run_command', success: false, output: policy === 'deny' ? 'Tool "run_command" was denied by user policy.' : result });
    expect(recent_actions()[0]).toMatchObject({ tool: 'shell', result, success: false, approved });
  });

  it("logs an agent's time limit as its own reason, not as the user's Stop", async () => {
    install_ipc({ tool_run_command: { value: 'done' } });
    const questions = slow_user();
    const limit = new AbortController();
    const running = execute_tool_call(call('run_command', { command: 'make' }), limit.signal);
    await vi.waitFor(() => expect(questions).toHaveLength(1));
    limit.abort(new DOMException('The operation was aborted due to timeout', 'TimeoutError'));
    expect((await running).output).toBe('The operation was aborted due to timeout');
    expect(recent_actions()[0]).toMatchObject({ tool: 'shell', result: 'The operation was aborted due to timeout', approved: false });
  });

  it("neither asks for nor runs the next call of the batch once Stop is raised after a call's approval", async () => {
    const stop = new AbortController();
    const ipc = install_ipc({
      tool_run_command: () => {
        stop.abort();
        return 'done';
      },
      tool_write_file: { value: 'written' },
    }).calls;
    const questions = slow_user();
    const batch = execute_tool_calls([call('run_command', { command: 'make' }), call('write_file', { path: 'a', content: 'b' })], undefined, stop.signal);
    await vi.waitFor(() => expect(questions).toHaveLength(1));
    questions[0]!.answer(true);
    await expect(batch).rejects.toMatchObject({ name: 'AbortError' });
    expect(questions).toHaveLength(1);
    expect(ipc.map((c) => c.cmd)).toEqual(['tool_run_command']);
  });
});

describe('run_guarded', () => {
  it('runs under the policy and writes the log, or refuses', async () => {
    set_approval_handler(async () => true);
    expect(await run_guarded('send_imessage', { to: '0612345678', message: 'hi' }, async () => 'sent')).toBe('sent');
    expect(recent_actions()[0]).toMatchObject({ tool: 'send_imessage', result: 'sent', success: true, undoable: true });

    set_tool_policy('toggle_dark_mode', 'deny');
    const denied = await run_guarded('toggle_dark_mode', {}, async () => 'Dark mode: on').catch((e: unknown) => e);
    expect(denied).toBeInstanceOf(PolicyDenied);
    expect((denied as Error).message).toBe('Tool "toggle_dark_mode" was denied by user policy.');

    const failed = await run_guarded('set_volume', { level: '0' }, async () => {
      throw 'PowerShell failed: no audio device';
    }).catch((e: unknown) => e);
    expect((failed as Error).message).toBe('PowerShell failed: no audio device');
    expect(recent_actions()[0]).toMatchObject({ tool: 'set_volume', result: 'PowerShell failed: no audio device', success: false });
  });
});
