// "What can Kivo do?": ready-made requests by category, and every tool the assistant can use.
// The tab and the category last only while the panel is open.
import { useState } from 'preact/hooks';
import { capability_list } from '../tools/tool_registry';
import { PRESET_CATEGORIES, PRESETS, type PresetCategory } from './presets';
import './setup.css';

type Tab = 'presets' | 'tools';

export function CapabilitiesPanel(props: { onSendPrompt: (text: string) => void; onClose: () => void }) {
  const [tab, set_tab] = useState<Tab>('presets');
  const [category, set_category] = useState<PresetCategory | null>(null);
  const tools = capability_list();
  const shown = category ? PRESETS.filter((p) => p.category === category) : PRESETS;
  const tabs: Array<[Tab, string]> = [
    ['presets', 'Presets'],
    ['tools', `All Tools (${tools.length})`],
  ];

  return (
    <div class="capabilities">
      <div class="segmented capabilities-tabs" role="tablist" aria-label="Capabilities">
        {tabs.map(([id, label]) => (
          <button
            type="button"
            role="tab"
            key={id}
            id={`capabilities-tab-${id}`}
            aria-selected={tab === id}
            aria-controls={`capabilities-${id}`}
            class={`seg ${tab === id ? 'seg-active' : ''}`}
            onClick={() => set_tab(id)}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === 'presets' ? (
        <div id="capabilities-presets" role="tabpanel" aria-labelledby="capabilities-tab-presets">
          <div class="chips capabilities-chips" role="group" aria-label="Categories">
            <button type="button" class={`chip ${category === null ? 'chip-on' : ''}`} aria-pressed={category === null} onClick={() => set_category(null)}>
              All
            </button>
            {PRESET_CATEGORIES.map((c) => (
              <button type="button" key={c.id} class={`chip ${category === c.id ? 'chip-on' : ''}`} aria-pressed={category === c.id} onClick={() => set_category(category === c.id ? null : c.id)}>
                <span aria-hidden="true">{c.emoji}</span> {c.label}
              </button>
            ))}
          </div>
          <ul class="preset-grid">
            {shown.map((preset) => (
              <li key={preset.id}>
                <button
                  type="button"
                  class="preset-card"
                  data-preset={preset.id}
                  onClick={() => {
                    props.onClose();
                    props.onSendPrompt(preset.prompt);
                  }}
                >
                  <span class="preset-emoji" aria-hidden="true">
                    {preset.emoji}
                  </span>
                  <span class="preset-name">{preset.name}</span>
                  <span class="preset-text">{preset.text}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      ) : (
        <div id="capabilities-tools" role="tabpanel" aria-labelledby="capabilities-tab-tools">
          <ul class="tool-catalog">
            {tools.map((tool) => (
              <li key={tool.name}>
                <code>{tool.name}</code>
                <span>{tool.description}</span>
              </li>
            ))}
          </ul>
        </div>
      )}

      <p class="capabilities-footer">Or just ask in natural language: "Send a message to Mom", "Play some jazz", "Keep my Mac awake".</p>
    </div>
  );
}
