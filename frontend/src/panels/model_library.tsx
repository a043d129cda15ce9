// The local model library: what the model server has installed, the catalog to download from,
// and a pull by name. One catalog download at a time; a custom pull may run beside it.
import { useEffect, useState } from 'preact/hooks';
import { Download, Loader2, RefreshCw, Trash2 } from 'lucide-preact';
import { delete_local_model, list_local_models, MODEL_SERVER_SITE, pull_model, type InstalledModel } from '../chat/local_model';
import { CATALOG_CATEGORIES, CATALOG_MODELS, type CatalogCategory, type CatalogModel } from '../chat/model_tiers';
import { is_catalog_installed, model_count, model_size, pull_percent } from './settings_logic';
import { Tabs } from './tabs';

type LibraryTab = 'installed' | 'browse' | 'custom';

const TABS = [
  { id: 'installed' as const, label: 'Installed' },
  { id: 'browse' as const, label: 'Browse' },
  { id: 'custom' as const, label: 'Custom' },
];

// A pull that rejects counts as failed.
function pull(name: string, progress: (status: string, completed?: number, total?: number) => void): Promise<boolean> {
  return pull_model(name, progress).catch(() => false);
}

function Installed(props: { models: InstalledModel[] | null; loading: boolean; onReload: () => void }) {
  const [deleting, set_deleting] = useState<string | null>(null);
  const models = props.models ?? [];
  return (
    <div class="lib-installed">
      <div class="pn-lib-head">
        <span>{model_count(models.length)}</span>
        <button type="button" class="icon-btn" aria-label="Refresh installed models" onClick={props.onReload}>
          <RefreshCw size={14} class={props.loading ? 'pn-spin' : ''} />
        </button>
      </div>
      {props.loading && props.models === null ? (
        <p class="pn-muted">Loading...</p>
      ) : models.length === 0 ? (
        <p class="pn-muted">No models installed. Browse the catalog to download one.</p>
      ) : (
        <ul class="pn-lib-list">
          {models.map((model) => (
            <li key={model.name} class="pn-lib-row" data-model={model.name}>
              <div class="pn-lib-row-text">
                <span class="pn-lib-name">{model.name}</span>
                <span class="pn-muted">
                  {model.details?.parameter_size ?? '?'} params · {model_size(model.size)}
                </span>
              </div>
              <button
                type="button"
                class="icon-btn"
                aria-label={`Delete ${model.name}`}
                disabled={deleting === model.name}
                onClick={() => {
                  set_deleting(model.name);
                  void delete_local_model(model.name).finally(() => {
                    set_deleting(null);
                    props.onReload();
                  });
                }}
              >
                <Trash2 size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// The catalog download and the custom pull outlive a switch of tabs, of settings sections and the
// panel's closing: their state lives in page memory, and every library on screen draws it. So a
// second catalog download cannot start beside a running one, and the outcome of a pull that ended
// while nothing showed it is there when the library comes back.
interface Downloads {
  catalog: { name: string; percent: number | null } | null;
  failed: string | null; // the display name of the catalog model whose download failed last
  custom: { name: string; pulling: boolean; status: string; percent: number | null };
  finished: number; // pulls that succeeded, so a library on screen reloads its list
}

let downloads: Downloads = { catalog: null, failed: null, custom: { name: '', pulling: false, status: '', percent: null }, finished: 0 };
const download_watchers = new Set<(now: Downloads) => void>();

function update_downloads(change: Partial<Downloads>) {
  downloads = { ...downloads, ...change };
  for (const watcher of download_watchers) watcher(downloads);
}

function update_custom(change: Partial<Downloads['custom']>) {
  update_downloads({ custom: { ...downloads.custom, ...change } });
}

function use_downloads(): Downloads {
  const [now, set_now] = useState(downloads);
  useEffect(() => {
    download_watchers.add(set_now);
    set_now(downloads);
    return () => void download_watchers.delete(set_now);
  }, []);
  return now;
}

function download_catalog(model: CatalogModel) {
  if (downloads.catalog) return;
  update_downloads({ catalog: { name: model.name, percent: null }, failed: null });
  void pull(model.name, (_status, completed, total) => {
    const percent = pull_percent(completed, total);
    if (percent !== null) update_downloads({ catalog: { name: model.name, percent } });
  }).then((ok) => update_downloads({ catalog: null, failed: ok ? null : model.displayName, finished: downloads.finished + (ok ? 1 : 0) }));
}

function start_custom_pull() {
  const wanted = downloads.custom.name.trim();
  if (!wanted || downloads.custom.pulling) return;
  update_custom({ pulling: true, status: 'Starting download...', percent: null });
  void pull(wanted, (text, completed, total) => {
    const percent = pull_percent(completed, total);
    update_custom({ ...(text ? { status: text } : {}), ...(percent !== null ? { percent } : {}) });
  }).then((ok) => {
    // The last percentage belongs to the pull that ended, not to its outcome.
    if (ok) {
      update_custom({ pulling: false, name: '', status: 'Done!', percent: null });
      update_downloads({ finished: downloads.finished + 1 });
    } else {
      update_custom({ pulling: false, status: 'Download failed.', percent: null });
    }
  });
}

function Browse(props: { installed: InstalledModel[]; downloads: Downloads }) {
  const [category, set_category] = useState<CatalogCategory | 'all'>('all');
  const { catalog: downloading, failed } = props.downloads;

  const chips: Array<[CatalogCategory | 'all', string]> = [['all', 'All'], ...CATALOG_CATEGORIES.map((c): [CatalogCategory, string] => [c.id, `${c.emoji} ${c.label}`])];
  return (
    <div class="lib-browse">
      <div class="pn-chips" role="group" aria-label="Category">
        {chips.map(([id, label]) => (
          <button type="button" key={id} class={`pn-chip ${category === id ? 'pn-chip-active' : ''}`} aria-pressed={category === id} onClick={() => set_category(id)}>
            {label}
          </button>
        ))}
      </div>
      {failed && <p class="pn-error-text" role="alert">Failed to download {failed}</p>}
      <ul class="pn-lib-list">
        {CATALOG_MODELS.filter((m) => category === 'all' || m.category === category).map((model) => (
          <li key={model.name} class="pn-lib-card" data-model={model.name}>
            <div class="pn-lib-row-text">
              <span class="pn-lib-name">
                {model.displayName} <span class="pn-muted">{model.params}</span>
              </span>
              <span class="pn-muted">{model.description}</span>
              <span class="pn-muted">{model.size}</span>
            </div>
            {is_catalog_installed(model, props.installed) ? (
              <span class="pn-lib-installed-mark">Installed</span>
            ) : downloading?.name === model.name ? (
              <div class="pn-lib-progress" role="progressbar" aria-label={`Downloading ${model.displayName}`} aria-valuenow={downloading.percent ?? undefined} aria-valuemin={0} aria-valuemax={100}>
                <div class="pn-bar">
                  <div class="pn-bar-fill" style={{ width: `${downloading.percent ?? 0}%` }} />
                </div>
                <span>{downloading.percent ?? 0}%</span>
              </div>
            ) : (
              <button type="button" class="btn btn-small" disabled={downloading !== null} aria-label={`Download ${model.displayName}`} onClick={() => download_catalog(model)}>
                <Download size={13} /> Download
              </button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function Custom(props: { pull: Downloads['custom'] }) {
  const { name, pulling, status, percent } = props.pull;
  const set_name = (text: string) => update_custom({ name: text });
  const start = start_custom_pull;
  return (
    <div class="lib-custom">
      <div class="pn-row">
        <input
          aria-label="Ollama model name"
          placeholder="e.g. mistral:latest"
          value={name}
          onInput={(e) => set_name(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              start();
            }
          }}
        />
        <button type="button" class="btn btn-small" disabled={pulling || !name.trim()} onClick={start}>
          {pulling ? <Loader2 size={13} class="pn-spin" /> : <Download size={13} />} Pull
        </button>
      </div>
      {status && (
        <p class="pn-lib-status" role="status">
          {status}
          {percent !== null && ` ${percent}%`}
        </p>
      )}
      <p class="pn-hint">
        Find model names in the{' '}
        <a href={`${MODEL_SERVER_SITE}/library`} target="_blank" rel="noreferrer">
          Ollama library
        </a>
        .
      </p>
    </div>
  );
}

export function ModelLibrary() {
  const [tab, set_tab] = useState<LibraryTab>('installed');
  const [models, set_models] = useState<InstalledModel[] | null>(null);
  const [loading, set_loading] = useState(false);

  const reload = () => {
    set_loading(true);
    void list_local_models()
      .then(set_models, () => set_models([]))
      .finally(() => set_loading(false));
  };
  const now = use_downloads();
  useEffect(reload, [now.finished]);

  return (
    <div class="library">
      <Tabs name="library" tabs={TABS} current={tab} onSelect={set_tab}>
        {tab === 'installed' && <Installed models={models} loading={loading} onReload={reload} />}
        {tab === 'browse' && <Browse installed={models ?? []} downloads={now} />}
        {tab === 'custom' && <Custom pull={now.custom} />}
      </Tabs>
    </div>
  );
}
