import { beforeEach, describe, expect, it } from 'vitest';
import { CATALOG_MODELS } from '../chat/model_tiers';
import { check_schedule_label, is_catalog_installed, load_channels, model_size, pairing_code, place_of_key, pull_percent, set_channel_enabled, switch_group } from './settings_logic';

describe('the section an address key opens', () => {
  it.each([
    [null, 'basic', 'overview'],
    ['overview', 'basic', 'overview'],
    ['connection', 'basic', 'overview'],
    ['account', 'basic', 'profile'],
    ['messaging', 'basic', 'messaging'],
    ['voice', 'basic', 'messaging'],
    ['channels', 'advanced', 'automation'],
    ['permissions', 'advanced', 'permissions'],
    ['remote', 'advanced', 'system'],
    ['dating', 'advanced', 'dating-privacy'],
    ['privacy', 'advanced', 'dating-privacy'],
    ['models', 'basic', 'overview'],
    ['toString', 'basic', 'overview'],
    ['', 'basic', 'overview'],
  ])('%j opens %s/%s', (key, group, section) => {
    expect(place_of_key(key)).toEqual({ group, section });
  });

  it('switching groups keeps a section only the other group lacks', () => {
    const remote = place_of_key('remote');
    expect(switch_group(remote, 'basic')).toEqual({ group: 'basic', section: 'overview' });
    expect(switch_group({ group: 'basic', section: 'models' }, 'advanced')).toEqual({ group: 'advanced', section: 'automation' });
    expect(switch_group(remote, 'advanced')).toEqual(remote);
  });
});

describe('the model library', () => {
  it.each([
    [1_500_000_000, '1.5 GB'],
    [999_999_999, '1000 MB'],
    [1_000_000_000, '1.0 GB'],
    [815_000_000, '815 MB'],
    [0, '0 MB'],
    [undefined, '0 MB'],
    [-5, '0 MB'],
  ])('%j bytes show as %s', (bytes, text) => {
    expect(model_size(bytes)).toBe(text);
  });

  const gemma4 = CATALOG_MODELS.find((m) => m.name === 'gemma4:e4b')!;
  it.each([
    [['gemma4:latest'], true],
    [['gemma4:e4b'], true],
    [['gemma3:1b', 'qwen3:8b'], false],
    [['gemma'], false],
    [[], false],
  ])('installed %j: gemma4:e4b counts as installed %s', (names, installed) => {
    expect(is_catalog_installed(gemma4, names.map((name) => ({ name })))).toBe(installed);
  });

  it.each([
    [50, 200, 25],
    [1, 3, 33],
    [undefined, 200, null],
    [50, undefined, null],
    [0, 0, null],
  ])('pulled %j of %j is %j percent', (completed, total, percent) => {
    expect(pull_percent(completed, total)).toBe(percent);
  });
});

describe('the messaging channels', () => {
  beforeEach(() => localStorage.clear());

  const switches = () => Object.fromEntries(load_channels().map((c) => [c.id, c.enabled]));

  it('reads garbage in the stored key as nothing stored', () => {
    localStorage.setItem('kivo_channels_config', '{not json');
    expect(switches()).toEqual({ imessage: true, sms: true, whatsapp: false, telegram: false, slack: false });
    localStorage.setItem('kivo_channels_config', '[1,2]');
    expect(switches().whatsapp).toBe(false);
  });

  it('writes one switch and keeps the channel\'s other stored keys', () => {
    localStorage.setItem('kivo_channels_config', JSON.stringify({ telegram: { enabled: false, token: 'abc' } }));
    set_channel_enabled('telegram', true);
    set_channel_enabled('slack', true);
    expect(JSON.parse(localStorage.getItem('kivo_channels_config')!)).toEqual({ telegram: { enabled: true, token: 'abc' }, slack: { enabled: true } });
    expect(switches()).toEqual({ imessage: true, sms: true, whatsapp: false, telegram: true, slack: true });
  });
});

describe('the pairing code field', () => {
  it.each([
    ['12a34', '1234'],
    ['1234567', '123456'],
    ['12 34-56', '123456'],
    ['abc', ''],
  ])('%j keeps %j', (typed, kept) => {
    expect(pairing_code(typed)).toBe(kept);
  });
});

describe('the background checks\' schedules', () => {
  it.each([
    ['every_15m', 'Every 15 min'],
    ['every_30m', 'Every 30 min'],
    ['every_1h', 'Every 1 hour'],
    ['daily_morning', 'Daily morning'],
    ['daily_evening', 'Daily evening'],
    ['weekly', 'weekly'],
  ])('%s reads %s', (schedule, label) => {
    expect(check_schedule_label(schedule)).toBe(label);
  });
});
