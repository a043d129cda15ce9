// The settings' Permissions tab: each listed tool's policy, changed with one press.
import { useState } from 'preact/hooks';
import { ShieldAlert, ShieldCheck } from 'lucide-preact';
import { list_tool_policies, reset_tool_policies, set_tool_policy, type PolicyEntry, type ToolPolicy } from './tool_policy';

type Filter = 'all' | 'dangerous' | 'safe';

const POLICIES: readonly ToolPolicy[] = ['allow', 'ask', 'deny'];

export const TOOL_POLICY_UNSAVED = 'Could not save the change: the page storage is full or turned off. It holds until Kivo is closed.';

function shown(entries: PolicyEntry[], filter: Filter): PolicyEntry[] {
  if (filter === 'dangerous') return entries.filter((e) => e.isDangerous);
  if (filter === 'safe') return entries.filter((e) => !e.isDangerous);
  return entries;
}

export function PermissionsTab() {
  const [entries, set_entries] = useState(list_tool_policies);
  const [filter, set_filter] = useState<Filter>('all');
  const [unsaved, set_unsaved] = useState(false);
  const reload = () => set_entries(list_tool_policies());

  const filters: Array<[Filter, string]> = [
    ['all', `All (${entries.length})`],
    ['dangerous', `Dangerous (${shown(entries, 'dangerous').length})`],
    ['safe', `Safe (${shown(entries, 'safe').length})`],
  ];

  return (
    <section class="permissions" aria-labelledby="permissions-title">
      <div class="permissions-head">
        <h3 id="permissions-title">Tool Permissions</h3>
        <button
          type="button"
          class="btn btn-small"
          onClick={() => {
            reset_tool_policies();
            set_unsaved(false);
            reload();
          }}
        >
          Reset to defaults
        </button>
      </div>
      <div class="segmented permissions-filters" role="group" aria-label="Show tools">
        {filters.map(([id, label]) => (
          <button type="button" key={id} class={`seg ${filter === id ? 'seg-active' : ''}`} aria-pressed={filter === id} onClick={() => set_filter(id)}>
            {label}
          </button>
        ))}
      </div>
      {unsaved && (
        <p class="permissions-error" role="alert">
          {TOOL_POLICY_UNSAVED}
        </p>
      )}
      <ul class="permission-list">
        {shown(entries, filter).map((entry) => (
          <li key={entry.name} class="permission-row" data-tool={entry.name}>
            {entry.isDangerous ? (
              <ShieldAlert size={15} class="permission-mark permission-dangerous" role="img" aria-label="Dangerous" />
            ) : (
              <ShieldCheck size={15} class="permission-mark permission-safe" role="img" aria-label="Safe" />
            )}
            <code class="permission-name">{entry.name}</code>
            <div class="segmented" role="group" aria-label={`Policy for ${entry.name}`}>
              {POLICIES.map((policy) => (
                <button
                  type="button"
                  key={policy}
                  class={`seg permission-${policy} ${entry.permission === policy ? 'seg-active' : ''}`}
                  aria-pressed={entry.permission === policy}
                  onClick={() => {
                    set_unsaved(!set_tool_policy(entry.name, policy));
                    reload();
                  }}
                >
                  {policy}
                </button>
              ))}
            </div>
          </li>
        ))}
      </ul>
      <p class="permissions-note">
        <strong>Allow:</strong>
        {' Tool runs immediately. '}
        <strong>Ask:</strong>
        {' Shows approval dialog first.'}
        <strong> Deny:</strong>
        {' Tool is blocked. Dangerous tools (shell, file write, messaging) default to "Ask".'}
      </p>
    </section>
  );
}
