import { afterEach, describe, expect, it } from 'vitest';
import {
  add_task,
  build_action,
  build_schedule,
  clamp_hour,
  clamp_minute,
  clamp_minutes,
  list_tasks,
  local_to_utc,
  PRESETS,
  relative_age,
  schedule_label,
  type ScheduleFields,
  type TaskSchedule,
} from './background';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

afterEach(() => {
  remove_ipc();
});

describe('schedule_label', () => {
  it.each<[TaskSchedule, string]>([
    [{ type: 'interval', minutes: 15 }, 'Every 15 min'],
    [{ type: 'interval', minutes: 59 }, 'Every 59 min'],
    [{ type: 'interval', minutes: 60 }, 'Every hour'],
    [{ type: 'interval', minutes: 90 }, 'Every 1.5 hours'],
    [{ type: 'interval', minutes: 120 }, 'Every 2.0 hours'],
    [{ type: 'daily', hour: 0, minute: 5 }, 'Daily at 12:05 AM'],
    [{ type: 'daily', hour: 9, minute: 0 }, 'Daily at 9:00 AM'],
    [{ type: 'daily', hour: 12, minute: 30 }, 'Daily at 12:30 PM'],
    [{ type: 'daily', hour: 23, minute: 59 }, 'Daily at 11:59 PM'],
  ])('%j reads %s', (schedule, label) => {
    expect(schedule_label(schedule)).toBe(label);
  });

  // Each field missing, or of another type than the record holds, in turn.
  it.each<[unknown]>([
    [{ type: 'interval' }],
    [{ type: 'interval', minutes: '30' }],
    [{ type: 'interval', minutes: 1.5 }],
    [{ type: 'interval', minutes: -5 }],
    [{ type: 'daily', minute: 30 }],
    [{ type: 'daily', hour: 14 }],
    [{ type: 'daily', hour: '14', minute: 30 }],
    [{ type: 'daily', hour: 14, minute: null }],
    // Times no day has, which the tasks file still holds.
    [{ type: 'daily', hour: 24, minute: 0 }],
    [{ type: 'daily', hour: 25, minute: 0 }],
    [{ type: 'daily', hour: 15, minute: 60 }],
    [{ type: 'daily', hour: 255, minute: 255 }],
    [{ type: 'once' }],
    [{ type: 'once', at: 1767225600000 }],
    [{ type: 'once', at: 'next Tuesday' }],
    [{ type: 'weekly', day: 1 }],
    [null],
    ['hourly'],
  ])('%j has no label', (schedule) => {
    expect(schedule_label(schedule)).toBe('');
  });

  it('gives a one-off its local date and time', () => {
    const at = '2026-03-01T09:30:00+00:00';
    expect(schedule_label({ type: 'once', at })).toBe(`Once at ${new Date(at).toLocaleString()}`);
  });
});

describe('relative_age', () => {
  const now = Date.parse('2026-05-10T12:00:00Z');
  it.each([
    ['2026-05-10T11:59:30Z', 'just now'],
    ['2026-05-10T11:59:00Z', '1m ago'],
    ['2026-05-10T11:00:01Z', '59m ago'],
    ['2026-05-10T11:00:00Z', '1h ago'],
    ['2026-05-09T12:00:01Z', '23h ago'],
    ['2026-05-09T12:00:00Z', '1d ago'],
    ['2026-04-30T11:00:00Z', '10d ago'],
    ['not a time', 'just now'],
  ])('%s is %s', (timestamp, text) => {
    expect(relative_age(timestamp, now)).toBe(text);
  });
});

describe('the form', () => {
  it.each([
    ['', 1, 0, 0],
    ['-5', 1, 0, 0],
    ['0', 1, 0, 0],
    ['90', 90, 23, 59],
    ['24', 24, 23, 24],
    ['60', 60, 23, 59],
    ['7.9', 7, 7, 7],
    ['abc', 1, 0, 0],
  ])('field %j: minutes %i, hour %i, minute %i', (text, minutes, hour, minute) => {
    expect(clamp_minutes(text)).toBe(minutes);
    expect(clamp_hour(text)).toBe(hour);
    expect(clamp_minute(text)).toBe(minute);
  });

  const fields = (change: Partial<ScheduleFields>): ScheduleFields => ({ kind: 'interval', minutes: '30', hour: '9', minute: '0', at: '', ...change });
  const now = new Date('2026-05-10T12:34:56.789Z');

  it('builds each schedule kind from its fields', () => {
    expect(build_schedule(fields({ minutes: '' }), now)).toEqual({ type: 'interval', minutes: 1 });
    expect(build_schedule(fields({ kind: 'daily', hour: '24', minute: '60' }), now)).toEqual({ type: 'daily', hour: 23, minute: 59 });
    // No date chosen: the current moment, with seconds and an offset.
    expect(build_schedule(fields({ kind: 'once' }), now)).toEqual({ type: 'once', at: '2026-05-10T12:34:56+00:00' });
  });

  it('converts a chosen local date and time to UTC', () => {
    const local = '2026-03-01T09:30';
    const at = local_to_utc(local, now);
    expect(at).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:00\+00:00$/);
    expect(Date.parse(at)).toBe(new Date(2026, 2, 1, 9, 30).getTime());
  });

  it.each([
    ['run_command', 'git log', '', '200', { type: 'run_command', command: 'git log' }],
    ['read_file', '~/a.md', '', '200', { type: 'read_file', path: '~/a.md' }],
    ['check_url', '', 'https://example.com/health', '503', { type: 'check_url', url: 'https://example.com/health', expect_status: 503 }],
    ['check_url', 'https://example.org/up', '', '200', { type: 'check_url', url: 'https://example.org/up', expect_status: 200 }],
    ['check_url', '', 'https://example.com/health', '', { type: 'check_url', url: 'https://example.com/health', expect_status: 200 }],
    ['git_status', '', '', '200', { type: 'git_status', repo_path: '.' }],
    ['ask_ai', 'Summarize', '', '200', { type: 'ask_ai', prompt: 'Summarize' }],
    ['custom', 'my_tool', '', '200', { type: 'custom', tool: 'my_tool', args: {} }],
  ] as const)('a %s action from value %j and URL %j', (kind, value, url, status, action) => {
    expect(build_action(kind, value, url, status)).toEqual(action);
  });
});

describe('the command wrappers', () => {
  it('send a task with its keys in the scheduler order, id last and empty', async () => {
    const ipc = install_ipc({}, { otherwise: () => null });
    await add_task(PRESETS[2]!);
    const { cmd, args } = ipc.calls[0]!;
    expect(cmd).toBe('background_add_task');
    expect(JSON.stringify(args)).toBe(
      JSON.stringify({
        task: {
          name: 'Daily Code Summary',
          description: 'Runs git log and asks AI to summarize daily at 9:00 AM',
          schedule: { type: 'daily', hour: 9, minute: 0 },
          actions: PRESETS[2]!.actions,
          enabled: false,
          id: '',
        },
      }),
    );
  });

  it('fail at once outside the desktop program', async () => {
    await expect(list_tasks()).rejects.toThrow('Background tasks require the Kivo desktop app.');
  });
});
