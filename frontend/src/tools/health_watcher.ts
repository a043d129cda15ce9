// Project health watcher: finds the user's software projects in the usual folders of the home
// folder and checks them every five minutes with their own tools. It is off until the user turns
// it on, because a check runs the project's build tooling. Broken projects are announced to the
// subscribers; the page keeps no record of the results.
import { tool_run_command } from '../platform/commands';
import { read_flag } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export const HEALTH_CHECK_INTERVAL_MS = 300000;
export const FIRST_CHECK_MS = 60000;

export type ProjectType = 'node' | 'rust' | 'python';

export interface ProjectRef {
  path: string;
  type: ProjectType;
}

export interface ProjectIssue {
  file: string;
  line?: number;
  message: string;
  severity: 'error' | 'warning';
}

export interface ProjectHealth {
  project: string;
  path: string;
  type: ProjectType;
  status: 'error' | 'warning' | 'healthy';
  errors: ProjectIssue[];
  lastChecked: string;
}

export interface ProjectHealthWatcher {
  stop: () => void;
}

const PROJECT_FOLDERS = ['/Code', '/Projects', '/Developer', '/Desktop'];
const PROJECT_FILES: Record<string, ProjectType> = {
  'package.json': 'node',
  'Cargo.toml': 'rust',
  'requirements.txt': 'python',
  'pyproject.toml': 'python',
};
const MAX_PROJECTS = 10;

// Compiles every Python file of the folder in memory: nothing is written into the project (no
// __pycache__), and a project without top-level Python files has nothing to report. It runs
// isolated (-I): neither the project folder nor the user's site folder is on the module path, so
// a project's own glob.py, os.py or site.py never loads in place of the check's modules.
// Each file is opened without blocking and read only when the open descriptor is a regular file
// of at most 1 MB: a name that leads to a FIFO would block the check for its whole time limit,
// one that leads to /dev/zero would fill memory until then. Anything else, and a file that cannot
// be opened or read, is skipped in silence; so is one whose read gives nothing at all (a link to
// a kernel file that has no data yet, which a read without blocking answers with None).
export const PYTHON_FILE_LIMIT = 1_000_000;
const PYTHON_CHECK = [
  'import glob, os, stat',
  'for name in sorted(glob.glob("*.py")):',
  '    try:',
  '        fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)',
  '        with os.fdopen(fd, "rb") as source:',
  '            info = os.fstat(fd)',
  `            if not stat.S_ISREG(info.st_mode) or info.st_size > ${PYTHON_FILE_LIMIT}:`,
  '                continue',
  `            code = source.read(${PYTHON_FILE_LIMIT + 1})`,
  '    except OSError:',
  '        continue',
  `    if code is None or len(code) > ${PYTHON_FILE_LIMIT}:`,
  '        continue',
  '    try:',
  '        compile(code, name, "exec")',
  '    except Exception as error:',
  '        print(f"{type(error).__name__}: {name}: {error}")',
].join('\n');

export function project_watcher_enabled(): boolean {
  return read_flag(STORAGE_KEYS.project_watcher_enabled);
}

// One shell word whatever the text holds: single quotes, each inner quote closed, escaped and
// reopened.
export function shell_quote(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

// ---------------------------------------------------------------- subscribers

// Subscribers are the window's listeners of this event, so any part of the page (or a test) can
// hear of broken projects without the watcher knowing it.
export const PROJECT_HEALTH_EVENT = 'kivo-project-health';

export function on_project_health(subscriber: (health: ProjectHealth) => void): () => void {
  const listener = (event: Event) => subscriber((event as CustomEvent<ProjectHealth>).detail);
  window.addEventListener(PROJECT_HEALTH_EVENT, listener);
  return () => window.removeEventListener(PROJECT_HEALTH_EVENT, listener);
}

function announce(health: ProjectHealth): void {
  window.dispatchEvent(new CustomEvent(PROJECT_HEALTH_EVENT, { detail: health }));
}

// ---------------------------------------------------------------- parsers

const TSC_LINE = /^(.+)\((\d+),(\d+)\):\s*(error|warning)\s+TS\d+:\s*(.*)$/;
const CARGO_LINE = /^(error|warning)(?:\[E\d+\])?:\s*(.*?)(?:\s+-->\s+(.+):(\d+):(\d+))?\s*$/;

function lines_of(output: string): string[] {
  return output.split('\n').map((line) => line.replace(/\r$/, ''));
}

export function parse_tsc_output(output: string): ProjectIssue[] {
  const issues: ProjectIssue[] = [];
  for (const line of lines_of(output)) {
    const m = TSC_LINE.exec(line);
    if (m) issues.push({ file: m[1]!, line: Number(m[2]), message: m[5]!, severity: m[4] as 'error' | 'warning' });
  }
  return issues;
}

export function parse_cargo_output(output: string): ProjectIssue[] {
  const issues: ProjectIssue[] = [];
  for (const line of lines_of(output)) {
    const m = CARGO_LINE.exec(line);
    if (!m) continue;
    const issue: ProjectIssue = { file: m[3] ?? 'unknown', message: m[2]!, severity: m[1] as 'error' | 'warning' };
    if (m[4] !== undefined) issue.line = Number(m[4]);
    issues.push(issue);
  }
  return issues;
}

// A dependency that is not cached: the check fetches nothing, so such a project cannot be checked
// at all, which says nothing about its code.
export function unresolved_offline(output: string): boolean {
  return output.includes('--offline');
}

export function parse_python_output(output: string): ProjectIssue[] {
  return output.includes('Error') ? [{ file: '*.py', message: output.trim(), severity: 'error' }] : [];
}

// ---------------------------------------------------------------- detection and checks

// A command's output, or null when it failed.
async function run(command: string): Promise<string | null> {
  try {
    const output: unknown = await tool_run_command(command);
    return typeof output === 'string' ? output : null;
  } catch {
    return null;
  }
}

export async function detect_projects(): Promise<ProjectRef[]> {
  const home = (await run('echo $HOME'))?.trim();
  if (!home) return [];
  const found: ProjectRef[] = [];
  for (const folder of PROJECT_FOLDERS) {
    const root = home + folder;
    const names = Object.keys(PROJECT_FILES)
      .map((name) => `-name ${name}`)
      .join(' -o ');
    const output = await run(`find ${shell_quote(root)} -maxdepth 2 \\( ${names} \\) 2>/dev/null | head -10`);
    if (output === null) continue;
    for (const line of lines_of(output)) {
      // A folder name with a line break comes out in pieces that are not paths under the folder.
      if (!line.startsWith(`${root}/`)) continue;
      const cut = line.lastIndexOf('/');
      const type = PROJECT_FILES[line.slice(cut + 1)];
      if (type) found.push({ path: line.slice(0, cut), type });
    }
  }
  const seen = new Set<string>();
  return found.filter((p) => !seen.has(p.path) && !!seen.add(p.path)).slice(0, MAX_PROJECTS);
}

// The command lines of a project's checks, each run in the project folder.
export function check_commands(project: ProjectRef): string[] {
  const cd = `cd ${shell_quote(project.path)} && `;
  if (project.type === 'node') {
    // --no-install: a project without its own TypeScript gets no package fetched in its name.
    return [`${cd}npx --no-install tsc --noEmit 2>&1 | head -30`, `${cd}npm audit --json 2>/dev/null | head -5`];
  }
  // --offline: only crates already on this machine; nothing is fetched in the project's name.
  if (project.type === 'rust') return [`${cd}cargo check --offline --message-format=short 2>&1 | head -30`];
  return [`${cd}python3 -I -c ${shell_quote(PYTHON_CHECK)} 2>&1 | head -20`];
}

// The issues a project's checks found, or null when the project cannot be checked.
async function project_issues(project: ProjectRef): Promise<ProjectIssue[] | null> {
  const commands = check_commands(project);
  if (project.type === 'node') {
    const types = await run(commands[0]!);
    const issues = types === null ? [] : parse_tsc_output(types);
    const audit = await run(commands[1]!);
    if (audit !== null && /"(high|critical)"/.test(audit)) {
      issues.push({ file: 'package.json', message: 'Security vulnerabilities detected in dependencies', severity: 'warning' });
    }
    return issues;
  }
  const output = await run(commands[0]!);
  if (output === null) return [];
  if (project.type === 'rust') return unresolved_offline(output) ? null : parse_cargo_output(output);
  return parse_python_output(output);
}

// The project's health, or null when it could not be checked (a rust project whose dependencies
// are not cached): such a project reports nothing.
export async function check_project_health(project: ProjectRef): Promise<ProjectHealth | null> {
  const errors = await project_issues(project);
  if (errors === null) return null;
  const status = errors.some((i) => i.severity === 'error') ? 'error' : errors.length > 0 ? 'warning' : 'healthy';
  return {
    project: project.path.split('/').filter((s) => s).pop() ?? project.path,
    path: project.path,
    type: project.type,
    status,
    errors,
    lastChecked: new Date().toISOString(),
  };
}

// ---------------------------------------------------------------- schedule

// Filled by the first detection and never changed afterwards.
let watched: ProjectRef[] = [];
let detection_started = false;

export async function check_all_projects(): Promise<void> {
  for (const project of [...watched]) {
    try {
      const health = await check_project_health(project);
      if (health?.status === 'error') announce(health);
    } catch (error) {
      console.warn('[Kivo Heal] Check failed for', project.path, error);
    }
  }
}

// Detects once per page life, with the switch on; true when it found projects.
async function detect_once(): Promise<boolean> {
  if (detection_started || watched.length > 0) return false;
  detection_started = true;
  const found = await detect_projects();
  if (found.length === 0) return false;
  watched = found;
  console.log(`[Kivo Heal] Auto-detected ${found.length} projects`);
  return true;
}

// Started once per page in the desktop. With the switch off nothing runs; turned on later, the
// next timer detects and checks.
export function start_health_watcher(): ProjectHealthWatcher {
  const tick = async () => {
    if (!project_watcher_enabled()) return;
    await detect_once();
    await check_all_projects();
  };
  const first = async () => {
    if (project_watcher_enabled() && (await detect_once())) await check_all_projects();
  };
  const failed = (error: unknown) => console.warn('[Kivo Heal] Watcher failed:', error);
  first().catch(failed);
  const first_timer = setTimeout(() => void tick().catch(failed), FIRST_CHECK_MS);
  const interval = setInterval(() => void tick().catch(failed), HEALTH_CHECK_INTERVAL_MS);
  return {
    stop: () => {
      clearTimeout(first_timer);
      clearInterval(interval);
    },
  };
}
