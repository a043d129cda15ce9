import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readdirSync, rmSync, symlinkSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  check_commands,
  check_project_health,
  detect_projects,
  parse_cargo_output,
  parse_python_output,
  parse_tsc_output,
  PYTHON_FILE_LIMIT,
  shell_quote,
  type ProjectHealth,
} from './health_watcher';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

// tool_run_command answered by a function of the command line.
function install_shell(answer: (command: string) => string | Error): string[] {
  const commands: string[] = [];
  install_ipc({
    tool_run_command: (args) => {
      const command = args.command as string;
      commands.push(command);
      const out = answer(command);
      if (out instanceof Error) throw out.message;
      return out;
    },
  });
  return commands;
}

afterEach(() => {
  remove_ipc();
  localStorage.clear();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('parsers', () => {
  it('reads type checker lines, with their severity, and nothing else', () => {
    const output = [
      "src/app.ts(12,5): error TS2322: Type 'string' is not assignable to type 'number'.",
      'src/old.ts(3,1):warning TS6133:   unused',
      'Found 2 errors in 2 files.',
      'lib/x.ts(1): error TS1: no column',
      '',
    ].join('\r\n');
    expect(parse_tsc_output(output)).toEqual([
      { file: 'src/app.ts', line: 12, message: "Type 'string' is not assignable to type 'number'.", severity: 'error' },
      { file: 'src/old.ts', line: 3, message: 'unused', severity: 'warning' },
    ]);
  });

  it('reads compiler lines with and without a code and a place', () => {
    const output = [
      'error[E0425]: cannot find value `x` in this scope --> src/main.rs:4:13',
      'warning: unused variable: `y`  -->  src/lib.rs:10:9  ',
      'error: could not compile `demo`',
      '   Compiling demo v0.1.0',
      'note: see above',
    ].join('\n');
    expect(parse_cargo_output(output)).toEqual([
      { file: 'src/main.rs', line: 4, message: 'cannot find value `x` in this scope', severity: 'error' },
      { file: 'src/lib.rs', line: 10, message: 'unused variable: `y`', severity: 'warning' },
      { file: 'unknown', message: 'could not compile `demo`', severity: 'error' },
    ]);
  });

  it.each([
    ['SyntaxError: bad.py: invalid syntax (bad.py, line 2)\n', [{ file: '*.py', message: 'SyntaxError: bad.py: invalid syntax (bad.py, line 2)', severity: 'error' }]],
    ['', []],
    ['all fine\n', []],
  ])('reads the byte-compile output %j', (output, issues) => {
    expect(parse_python_output(output)).toEqual(issues);
  });
});

// These start real processes (sh, python3), which a busy machine may start slowly.
describe('paths in command lines', { timeout: 60000 }, () => {
  it.each([["it's mine"], ['say "hi"'], ['$HOME and ${PATH}'], ['`id` and $(id)'], ['two\nlines'], ['back\\slash; rm -rf x &']])('%j stays one word', (name) => {
    expect(execFileSync('sh', ['-c', `printf %s ${shell_quote(name)}`], { encoding: 'utf8' })).toBe(name);
  });

  it("the Python check reports a syntax error, loads none of the project's modules and writes nothing into the project", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kivo-py-it's-"));
    try {
      writeFileSync(join(folder, 'good.py'), 'x = 1\n');
      writeFileSync(join(folder, 'bad.py'), 'def broken(:\n');
      // Modules the interpreter or the check itself would take from the project folder, were it on the path.
      for (const name of ['glob', 'os', 'site']) writeFileSync(join(folder, `${name}.py`), `open("ran-${name}", "w").write("x")\n`);
      const before = readdirSync(folder).sort();
      install_shell((command) => execFileSync('sh', ['-c', command], { encoding: 'utf8' }));
      const health = (await check_project_health({ path: folder, type: 'python' }))!;
      expect(health.status).toBe('error');
      expect(health.errors).toHaveLength(1);
      expect(health.errors[0]!.message).toMatch(/^SyntaxError: bad\.py: /);
      expect(readdirSync(folder).sort()).toEqual(before);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('the Python check compiles regular files of at most 1 MB only, and skips anything else without waiting or reading it', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kivo-py-special-'));
    let fifo_writer: number | null = null;
    try {
      const broken = (size: number) => 'def broken(:\n'.padEnd(size, '#');
      writeFileSync(join(folder, 'at_limit.py'), broken(PYTHON_FILE_LIMIT));
      writeFileSync(join(folder, 'over_limit.py'), broken(PYTHON_FILE_LIMIT + 1));
      symlinkSync('/dev/zero', join(folder, 'zero.py'));
      execFileSync('mkfifo', [join(folder, 'fifo.py')]);
      // Code waiting in the FIFO, held open by its writer: a check that read it would report it
      // (a null byte fails the compile without the file being read again for the error's line).
      fifo_writer = openSync(join(folder, 'fifo.py'), 'r+');
      writeSync(fifo_writer, 'x = 1\0\n');
      mkdirSync(join(folder, 'folder.py'));
      symlinkSync(join(folder, 'nowhere'), join(folder, 'dangling.py'));
      // Bounds that only a check reading /dev/zero or waiting on the FIFO would reach; timeout ends
      // the whole process group, so a check stuck on the FIFO does not outlive the test.
      install_shell((command) => execFileSync('timeout', ['30', 'sh', '-c', `ulimit -v 1000000; ${command}`], { encoding: 'utf8' }));
      const health = (await check_project_health({ path: folder, type: 'python' }))!;
      expect(health.errors).toEqual([{ file: '*.py', message: expect.stringMatching(/^SyntaxError: at_limit\.py: [^\n]*$/), severity: 'error' }]);
    } finally {
      if (fifo_writer !== null) closeSync(fifo_writer);
      rmSync(folder, { recursive: true, force: true });
    }
  });

  // A file whose read without blocking finds no data yet (a link to /proc/kmsg, read as root)
  // gives None in place of its bytes. Reading the kernel's log in a test would take its messages
  // from the system, so the interpreter the check runs is one whose reads of that one file give
  // None, as the kernel's would.
  it('the Python check passes over a file whose read gives nothing and checks the files after it', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kivo-py-empty-read-'));
    try {
      writeFileSync(join(folder, 'a_bad.py'), 'def broken(:\n');
      writeFileSync(join(folder, 'kmsg.py'), 'x = 1\n');
      writeFileSync(join(folder, 'z_bad.py'), 'class (:\n');
      const bin = join(folder, 'bin');
      mkdirSync(bin);
      const nothing_yet = [
        'import os',
        'real_fdopen = os.fdopen',
        'class NothingYet:',
        '    def __init__(self, file): self.file = file',
        '    def __enter__(self): return self',
        '    def __exit__(self, *error): self.file.close()',
        '    def read(self, size=-1): return None',
        'def fdopen(fd, *args):',
        '    file = real_fdopen(fd, *args)',
        '    return NothingYet(file) if os.readlink(f"/proc/self/fd/{fd}").endswith("/kmsg.py") else file',
        'os.fdopen = fdopen',
        '',
      ].join('\n');
      // Takes the check's own arguments (-I -c SCRIPT) and runs the script after the stand-in's lines.
      writeFileSync(join(bin, 'python3'), `#!/bin/sh\nexec /usr/bin/python3 "$1" "$2" ${shell_quote(nothing_yet)}"$3"\n`, { mode: 0o755 });
      install_shell((command) => execFileSync('sh', ['-c', command], { encoding: 'utf8', env: { ...process.env, PATH: `${bin}:${process.env.PATH}` } }));
      const health = (await check_project_health({ path: folder, type: 'python' }))!;
      expect(health.errors).toEqual([{ file: '*.py', message: expect.stringMatching(/^SyntaxError: a_bad\.py: [^\n]*\nSyntaxError: z_bad\.py: [^\n]*$/), severity: 'error' }]);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('check commands', () => {
  const path = "/home/o'neil/$HOME `x`";
  const cd = `cd '/home/o'\\''neil/$HOME \`x\`' && `;
  it.each([
    { type: 'node' as const, commands: [`${cd}npx --no-install tsc --noEmit 2>&1 | head -30`, `${cd}npm audit --json 2>/dev/null | head -5`] },
    { type: 'rust' as const, commands: [`${cd}cargo check --offline --message-format=short 2>&1 | head -30`] },
    { type: 'python' as const, commands: [expect.stringMatching(/^cd '\/home\/o'\\''neil\/\$HOME `x`' && python3 -I -c 'import glob, os, stat\n[^']*' 2>&1 \| head -20$/)] },
  ])('$type: fetches nothing, runs isolated, and keeps the folder one word', ({ type, commands }) => {
    expect(check_commands({ path, type })).toEqual(commands);
  });
});

describe('detection', () => {
  it('finds up to 10 projects in the usual folders, once each, with quoted paths', async () => {
    const home = "/home/o'neil";
    const commands = install_shell((command) => {
      if (command === 'echo $HOME') return `${home}\n`;
      if (command.includes(`'/home/o'\\''neil/Code'`)) {
        return [
          `${home}/Code/web/package.json`,
          `${home}/Code/web/requirements.txt`,
          `${home}/Code/tool/Cargo.toml`,
          `${home}/Code/we`,
          'ird/package.json',
          `${home}/Code/notes/README.md`,
          '',
        ].join('\n');
      }
      if (command.includes('/Projects')) return new Error('Command failed');
      if (command.includes('/Developer')) return Array.from({ length: 10 }, (_, i) => `${home}/Developer/p${i}/pyproject.toml`).join('\n');
      return '';
    });
    const projects = await detect_projects();
    expect(projects.slice(0, 3)).toEqual([
      { path: `${home}/Code/web`, type: 'node' },
      { path: `${home}/Code/tool`, type: 'rust' },
      { path: `${home}/Developer/p0`, type: 'python' },
    ]);
    expect(projects).toHaveLength(10);
    expect(commands.slice(1)).toEqual(
      ['Code', 'Projects', 'Developer', 'Desktop'].map(
        (folder) =>
          `find '/home/o'\\''neil/${folder}' -maxdepth 2 \\( -name package.json -o -name Cargo.toml -o -name requirements.txt -o -name pyproject.toml \\) 2>/dev/null | head -10`,
      ),
    );
  });

  it('finds nothing when the home folder cannot be read', async () => {
    const commands = install_shell(() => new Error('Failed to execute: sh'));
    expect(await detect_projects()).toEqual([]);
    expect(commands).toEqual(['echo $HOME']);
  });
});

describe('checks', () => {
  it('type-checks without fetching a package and audits a node project', async () => {
    const commands = install_shell((command) =>
      command.includes('tsc') ? "src/a.ts(3,7): error TS2322: Type 'string' is not assignable to type 'number'.\n" : '{"vulnerabilities":{"x":{"severity":"high"}}',
    );
    const health = (await check_project_health({ path: '/p/we$b', type: 'node' }))!;
    expect(commands).toEqual([
      "cd '/p/we$b' && npx --no-install tsc --noEmit 2>&1 | head -30",
      "cd '/p/we$b' && npm audit --json 2>/dev/null | head -5",
    ]);
    expect(health).toMatchObject({ project: 'we$b', path: '/p/we$b', type: 'node', status: 'error' });
    expect(health.errors.map((e) => e.severity)).toEqual(['error', 'warning']);
    expect(new Date(health.lastChecked).toISOString()).toBe(health.lastChecked);
  });

  it.each([
    { output: 'warning: unused import', status: 'warning' },
    { output: '    Finished dev', status: 'healthy' },
    { output: new Error('Command failed'), status: 'healthy' },
    {
      output: 'error: no matching package named `serde` found\nAs a reminder, you\'re using offline mode (--offline) which can sometimes cause surprising resolution failures',
      status: null,
    },
    { output: 'error: failed to download `serde v1.0.0`\n\nCaused by:\n  attempting to make an HTTP request, but --offline was specified', status: null },
  ])('a rust project with $output is $status', async ({ output, status }) => {
    install_shell(() => output);
    const health = await check_project_health({ path: '/', type: 'rust' });
    expect(health?.status ?? null).toBe(status);
    if (health) expect(health.project).toBe('/');
  });
});

describe('the schedule', () => {
  let heard: ProjectHealth[];
  let unsubscribe: () => void;

  beforeEach(() => {
    vi.resetModules();
    heard = [];
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });

  afterEach(() => unsubscribe?.());

  async function start(enabled: boolean) {
    if (enabled) localStorage.setItem('kivo_project_watcher_enabled', 'true');
    const watcher = await import('./health_watcher');
    unsubscribe = watcher.on_project_health((h) => void heard.push(h));
    return watcher;
  }

  const broken_home = (command: string) => {
    if (command === 'echo $HOME') return '/h';
    if (command.startsWith("find '/h/Code'")) return '/h/Code/app/package.json\n/h/Code/lib/Cargo.toml\n';
    if (command.includes('tsc')) return 'src/a.ts(1,1): error TS1005: ; expected';
    if (command.includes('cargo')) return 'error: no matching package named `serde` found\nAs a reminder, you\'re using offline mode (--offline)';
    return '';
  };

  it('with the switch off runs nothing, not even on its timers', async () => {
    vi.useFakeTimers();
    const commands = install_shell(broken_home);
    const watcher = (await start(false)).start_health_watcher();
    await vi.advanceTimersByTimeAsync(2 * 300000);
    watcher.stop();
    expect(commands).toEqual([]);
  });

  it('with the switch on detects, checks at once, and announces only the broken projects (not one that cannot be checked offline); the timers check again', async () => {
    vi.useFakeTimers();
    const commands = install_shell(broken_home);
    const watcher = (await start(true)).start_health_watcher();
    await vi.advanceTimersByTimeAsync(1000);
    expect(heard.map((h) => [h.project, h.status])).toEqual([['app', 'error']]);
    expect(console.log).toHaveBeenCalledWith('[Kivo Heal] Auto-detected 2 projects');
    await vi.advanceTimersByTimeAsync(60000);
    expect(heard).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(300000);
    expect(heard).toHaveLength(3);
    watcher.stop();
    expect(commands.filter((c) => c === 'echo $HOME')).toHaveLength(1);
  });
});
