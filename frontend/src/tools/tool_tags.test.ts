import { describe, expect, it } from 'vitest';
import {
  follow_up_text,
  join_reply_parts,
  native_call_to_tool_call,
  parse_tool_tags,
  results_block,
  scan_tool_tags,
  strip_tool_tags,
  type ToolIssue,
} from './tool_tags';

interface ScanCase {
  name: string;
  text: string;
  tags: string[];
  issues: Array<Pick<ToolIssue, 'reason' | 'raw'>>;
}

const LONG = 'x'.repeat(300);

describe('scan_tool_tags', () => {
  it.each<ScanCase>([
    { name: 'a plain tag', text: 'Sure. <tool name="weather" /> done', tags: ['<tool name="weather" />'], issues: [] },
    { name: 'a word starting with <tool', text: 'I have <tools> and <toolbox name="x" />', tags: [], issues: [] },
    { name: '<tool directly followed by >', text: 'a <tool> b', tags: [], issues: [] },
    { name: '<tool directly followed by /', text: 'a <tool/> b', tags: [], issues: [] },
    {
      name: 'a tag closed by > alone',
      text: 'x <tool name="weather"> y <tool name="battery" />',
      tags: ['<tool name="battery" />'],
      issues: [{ reason: 'Tool tag must be self-closing', raw: '<tool name="weather">' }],
    },
    {
      name: 'a reply ending inside a tag',
      text: 'Checking <tool name="weather" location="Oslo',
      tags: [],
      issues: [{ reason: 'Unterminated tool tag', raw: '<tool name="weather" location="Oslo' }],
    },
    { name: '<tool at the very end', text: 'and then <tool', tags: [], issues: [{ reason: 'Unterminated tool tag', raw: '<tool' }] },
    {
      name: 'a > and /> inside a quoted value',
      text: '<tool name="shell" command="ls /> out.txt && echo a > b" />',
      tags: ['<tool name="shell" command="ls /> out.txt && echo a > b" />'],
      issues: [],
    },
    {
      name: 'an escaped quote inside a value does not close it',
      text: '<tool name="shell" command="echo \\"/>\\"" />',
      tags: ['<tool name="shell" command="echo \\"/>\\"" />'],
      issues: [],
    },
    {
      name: 'a backslash outside quotes means nothing',
      text: '<tool name="weather" \\/>',
      tags: ['<tool name="weather" \\/>'],
      issues: [],
    },
    {
      name: 'single quotes do not protect a >',
      text: "<tool name='a>b' />",
      tags: [],
      issues: [{ reason: 'Tool tag must be self-closing', raw: "<tool name='a>" }],
    },
    {
      name: 'an unterminated tag is rescanned from just after its start',
      text: '<tool name="x and <tool name="weather" />',
      tags: ['<tool name="weather" />'],
      issues: [{ reason: 'Unterminated tool tag', raw: '<tool name="x and <tool name="weather" />' }],
    },
    {
      name: 'issue texts are cut to 200 characters',
      text: `<tool name="${LONG}">`,
      tags: [],
      issues: [{ reason: 'Tool tag must be self-closing', raw: `<tool name="${LONG}">`.slice(0, 200) }],
    },
    { name: 'white space other than a blank after <tool', text: '<tool\nname="wifi"\t/>', tags: ['<tool\nname="wifi"\t/>'], issues: [] },
  ])('$name', ({ text, tags, issues }) => {
    const scanned = scan_tool_tags(text);
    expect(scanned.tags.map((t) => t.raw)).toEqual(tags);
    expect(scanned.issues.map(({ reason, raw }) => ({ reason, raw }))).toEqual(issues);
    for (const tag of scanned.tags) {
      expect(text.slice(tag.start, tag.end)).toBe(tag.raw);
      expect(tag.raw).toBe(`<tool${tag.attrsSource}/>`);
    }
  });
});

describe('parse_tool_tags', () => {
  it('turns tags into calls in their order, with every value as text', () => {
    const { calls, issues } = parse_tool_tags(
      'First <tool name="set_volume" level="70%" /> then <tool name="read_file"path="~/a.txt" path="~/b.txt"/>',
    );
    expect(issues).toEqual([]);
    expect(calls).toEqual([
      { name: 'set_volume', originalName: 'set_volume', args: { level: '70%' }, raw: '<tool name="set_volume" level="70%" />', source: 'xml' },
      { name: 'read_file', originalName: 'read_file', args: { path: '~/b.txt' }, raw: '<tool name="read_file"path="~/a.txt" path="~/b.txt"/>', source: 'xml' },
    ]);
  });

  it('keeps a shell redirection and escaped quotes as one argument', () => {
    const { calls } = parse_tool_tags('<tool name="run_command" command="echo \\"hi\\" > out.txt; cat a\\\\b" />');
    expect(calls).toHaveLength(1);
    expect(calls[0]!.name).toBe('shell');
    expect(calls[0]!.originalName).toBe('run_command');
    expect(calls[0]!.args).toEqual({ command: 'echo "hi" > out.txt; cat a\\b' });
  });

  it.each([
    { tag: `<tool name='weather' />`, reason: 'Attribute name must use double quotes' },
    { tag: '<tool name="weather" ="x" />', reason: 'Invalid attribute name' },
    { tag: '<tool name "weather" />', reason: 'Missing "=" after name' },
    { tag: '<tool name=weather />', reason: 'Attribute name must use double quotes' },
    { tag: '<tool location="Oslo" />', reason: 'Tool tag is missing a name attribute' },
    { tag: '<tool name="" />', reason: 'Tool tag is missing a name attribute' },
    { tag: '<tool name="weather" location=\'Oslo\' />', reason: 'Attribute location must use double quotes' },
  ])('refuses $tag: $reason', ({ tag, reason }) => {
    const { calls, issues } = parse_tool_tags(`Sure. ${tag} And <tool name="wifi" />`);
    expect(calls.map((c) => c.name)).toEqual(['wifi']);
    expect(issues).toEqual([{ type: 'malformed', raw: tag, reason }]);
  });

  it('reports a well-formed tag naming no registered tool as unknown, by the name as written', () => {
    const { calls, issues } = parse_tool_tags('<tool name="launch_rockets" count="3" /><tool name="toString" /><tool name="search_code" query="x" />');
    expect(calls).toEqual([]);
    expect(issues.map((i) => [i.type, i.reason])).toEqual([
      ['unknown', 'Unknown tool: launch_rockets'],
      ['unknown', 'Unknown tool: toString'],
      ['unknown', 'Unknown tool: search_code'],
    ]);
  });

  it('takes an attribute named like an object property as plain data', () => {
    const { calls } = parse_tool_tags('<tool name="notify" __proto__="x" constructor="y" />');
    expect(calls[0]!.args).toEqual(JSON.parse('{"__proto__":"x","constructor":"y"}'));
    expect(Object.getPrototypeOf(calls[0]!.args)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).constructor).toBe(Object);
  });
});

describe('strip_tool_tags', () => {
  it.each([
    { text: '  Just words.  ', stripped: 'Just words.' },
    { text: 'Let me look. <tool name="weather" />', stripped: 'Let me look.' },
    { text: 'A <tool name="not_a_tool" /> B', stripped: 'A  B' },
    { text: 'A <tool name="weather"> B', stripped: 'A <tool name="weather"> B' },
    { text: 'A <tool name="weather" B', stripped: 'A <tool name="weather" B' },
    { text: '<tool name="wifi" /><tool name="battery" />', stripped: '' },
  ])('$text', ({ text, stripped }) => {
    expect(strip_tool_tags(text)).toBe(stripped);
  });
});

describe('reply parts', () => {
  it('joins two parts with a blank line, dropping empty ones', () => {
    expect(join_reply_parts(' a ', ' b ')).toBe('a\n\nb');
    expect(join_reply_parts('  ', ' b ')).toBe('b');
    expect(join_reply_parts('a', '\n')).toBe('a');
    expect(results_block('', '[wifi] OK: home')).toBe('Tool results:\n[wifi] OK: home');
    expect(results_block('Done.', '[wifi] OK: home')).toBe('Done.\n\nTool results:\n[wifi] OK: home');
    expect(follow_up_text('[wifi] OK: home')).toBe(
      'Tool results:\n[wifi] OK: home\n\nBased on these results, continue your response to the user.',
    );
  });
});

describe('native_call_to_tool_call', () => {
  it('turns every argument into text and skips null ones', () => {
    const call = native_call_to_tool_call({ function: { name: 'top_processes', arguments: { count: 5, sort: null, deep: true } } });
    expect(call).toEqual({
      name: 'top_processes',
      originalName: 'top_processes',
      args: { count: '5', deep: 'true' },
      raw: '{"function":{"name":"top_processes","arguments":{"count":5,"sort":null,"deep":true}}}',
      source: 'native',
    });
  });

  it('resolves run_command and keeps lists and objects as JSON', () => {
    const call = native_call_to_tool_call({ function: { name: 'run_command', arguments: { command: 'ls', list: [1, 2], o: { a: 1 } } } });
    expect(call.name).toBe('shell');
    expect(call.originalName).toBe('run_command');
    expect(call.args).toEqual({ command: 'ls', list: '[1,2]', o: '{"a":1}' });
  });

  it('counts absent arguments as none', () => {
    expect(native_call_to_tool_call({ function: { name: 'git_status' } }).args).toEqual({});
  });
});
