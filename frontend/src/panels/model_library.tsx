// The local model library: what the model server has installed, the catalog to download from,
// and a pull by name. One catalog download at a time; a custom pull may run beside it.
import { useEffect, useRef, useState } from 'preact/hooks';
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

// The catalog download and the custom pull outlive a switch of tabs, so their state lives in
// the library.
function use_catalog_download(on_changed: () => void) {
  const [downloading, set_downloading] = useState<{ name: string; percent: number | null } | null>(null);
  const [failed, set_failed] = useState<string | null>(null);
  const busy = useRef(false);
  const download = (model: CatalogModel) => {
    if (busy.current) return;
    busy.current = true;
    set_failed(null);
    set_downloading({ name: model.name, percent: null });
    void pull(model.name, (_status, completed, total) => {
      const percent = pull_percent(completed, total);
      if (percent !== null) set_downloading({ name: model.name, percent });
    }).then((ok) => {
      busy.current = false;
      set_downloading(null);
      if (ok) on_changed();
      else set_failed(model.displayName);
    });
  };
  return { downloading, failed, download };
}

type CatalogDownload = ReturnType<typeof use_catalog_download>;

function Browse(props: { installed: InstalledModel[]; catalog: CatalogDownload }) {
  const [category, set_category] = useState<CatalogCategory | 'all'>('all');
  const { downloading, failed, download } = props.catalog;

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
              <button type="button" class="btn btn-small" disabled={downloading !== null} aria-label={`Download ${model.displayName}`} onClick={() => download(model)}>
                <Download size={13} /> Download
              </button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function use_custom_pull(on_changed: () => void) {
  const [name, set_name] = useState('');
  const [pulling, set_pulling] = useState(false);
  const [status, set_status] = useState('');
  const [percent, set_percent] = useState<number | null>(null);

  const start = () => {
    const wanted = name.trim();
    if (!wanted || pulling) return;
    set_pulling(true);
    set_status('Starting download...');
    set_percent(null);
    void pull(wanted, (text, completed, total) => {
      if (text) set_status(text);
      const p = pull_percent(completed, total);
      if (p !== null) set_percent(p);
    }).then((ok) => {
      set_pulling(false);
      if (ok) {
        set_name('');
        set_status('Done!');
        on_changed();
      } else {
        set_status('Download failed.');
      }
    });
  };
  return { name, set_name, pulling, status, percent, start };
}

function Custom(props: { pull: ReturnType<typeof use_custom_pull> }) {
  const { name, set_name, pulling, status, percent, start } = props.pull;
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
  useEffect(reload, []);
  const catalog = use_catalog_download(reload);
  const custom = use_custom_pull(reload);

  return (
    <div class="library">
      <Tabs name="library" tabs={TABS} current={tab} onSelect={set_tab}>
        {tab === 'installed' && <Installed models={models} loading={loading} onReload={reload} />}
        {tab === 'browse' && <Browse installed={models ?? []} catalog={catalog} />}
        {tab === 'custom' && <Custom pull={custom} />}
      </Tabs>
    </div>
  );
}
