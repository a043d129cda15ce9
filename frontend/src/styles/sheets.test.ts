// The style sheets stay in their families: a class is given its look by one sheet only, so a sheet
// that loads later (a panel's, on first use) cannot restyle what another sheet's elements show.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const SOURCE = join(import.meta.dirname, '..');
// The sheet every page loads: its classes (buttons, tags, spinners...) are every family's to use,
// and a family may adjust them inside its own elements.
const BASE = 'styles/base.css';
// Families whose every class carries one prefix.
const PREFIXES: Record<string, string> = { 'panels/panels.css': 'pn-' };

interface Rule {
  selector: string; // one complex selector of a rule's list
  subject: string[]; // the classes of its last compound, outside any :has(), :not()...
  context: string[]; // every other class it names
}

function sheets(dir = SOURCE): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sheets(path);
    return entry.name.endsWith('.css') ? [relative(SOURCE, path)] : [];
  });
}

// Splits at the commas or combinators that stand outside parentheses and brackets.
function split_top(text: string, at: RegExp): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i]!;
    if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (depth === 0 && at.test(c)) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts.map((part) => part.trim()).filter(Boolean);
}

const classes_in = (text: string) => [...text.matchAll(/\.(-?[A-Za-z_][\w-]*)/g)].map((m) => m[1]!);
const outside_parens = (text: string) => text.replace(/\((?:[^()]|\([^()]*\))*\)/g, '');

// The style rules' selectors, at any depth of @media and @container; keyframes hold none.
function rules_of(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: Rule[] = [];
  const blocks: Array<'rule' | 'group' | 'keyframes' | 'frame'> = [];
  let prelude = '';
  for (const c of text) {
    if (c === '{') {
      const head = prelude.trim();
      prelude = '';
      if (blocks.at(-1) === 'keyframes') blocks.push('frame');
      else if (head.startsWith('@keyframes')) blocks.push('keyframes');
      else if (head.startsWith('@')) blocks.push('group');
      else {
        blocks.push('rule');
        for (const selector of split_top(head, /,/)) {
          const subject = classes_in(outside_parens(split_top(selector, /[\s>+~]/).at(-1) ?? ''));
          rules.push({ selector, subject, context: classes_in(selector).filter((name) => !subject.includes(name)) });
        }
      }
    } else if (c === '}') {
      blocks.pop();
      prelude = '';
    } else if (c === ';') {
      prelude = '';
    } else {
      prelude += c;
    }
  }
  return rules;
}

const all_sheets = sheets().sort();
const rules = new Map(all_sheets.map((sheet) => [sheet, rules_of(readFileSync(join(SOURCE, sheet), 'utf8'))]));
const base_classes = new Set(rules.get(BASE)!.flatMap((rule) => rule.subject));

describe('the style sheets', () => {
  it('reads selectors as a browser does', () => {
    const found = rules_of(`
      /* .commented { } */
      @media (max-width: 600px) { .a > .b:hover, .c:has(.d) { x: 1; } }
      @keyframes spin { to { transform: none; } }
      .e .btn:not(.f) { y: 2; }`);
    expect(found.map((rule) => [rule.selector, rule.subject, rule.context])).toEqual([
      ['.a > .b:hover', ['b'], ['a']],
      ['.c:has(.d)', ['c'], ['d']],
      ['.e .btn:not(.f)', ['btn'], ['e', 'f']],
    ]);
  });

  it('give each class its look in one sheet only', () => {
    const owners = new Map<string, Set<string>>();
    for (const [sheet, list] of rules) {
      for (const rule of list) {
        for (const name of rule.subject) {
          if (sheet !== BASE && base_classes.has(name)) continue;
          if (!owners.has(name)) owners.set(name, new Set());
          owners.get(name)!.add(sheet);
        }
      }
    }
    const shared = [...owners].filter(([, where]) => where.size > 1).map(([name, where]) => `${name}: ${[...where].join(', ')}`);
    expect(shared).toEqual([]);
  });

  it('style only their own elements: every selector outside the base names a class of its sheet', () => {
    const stray: string[] = [];
    for (const [sheet, list] of rules) {
      if (sheet === BASE) continue;
      // Its own classes: those it names that neither the base nor another sheet gives a look.
      const elsewhere = new Set([...rules].filter(([other]) => other !== sheet).flatMap(([, others]) => others.flatMap((rule) => rule.subject)));
      const own = new Set(list.flatMap((rule) => [...rule.subject, ...rule.context]).filter((name) => !base_classes.has(name) && !elsewhere.has(name)));
      for (const rule of list) {
        // The subject is the sheet's own, or an element or a base class inside the sheet's own element.
        const subject_own = rule.subject.some((name) => own.has(name));
        const base_inside_own = rule.subject.every((name) => base_classes.has(name)) && rule.context.some((name) => own.has(name));
        if (!subject_own && !base_inside_own) stray.push(`${sheet}: ${rule.selector}`);
      }
    }
    expect(stray).toEqual([]);
  });

  it('keep their family prefix', () => {
    for (const [sheet, prefix] of Object.entries(PREFIXES)) {
      const unprefixed = rules.get(sheet)!.flatMap((rule) => rule.subject).filter((name) => !name.startsWith(prefix) && !base_classes.has(name));
      expect({ sheet, unprefixed: [...new Set(unprefixed)] }).toEqual({ sheet, unprefixed: [] });
    }
  });
});
