// The side panels' insides; the props are what the frame hands them.
export type PanelName = 'settings' | 'background' | 'improvement' | 'cognitive' | 'dating' | 'capabilities';

export const PANEL_NAMES: readonly PanelName[] = ['settings', 'background', 'improvement', 'cognitive', 'dating', 'capabilities'];

export { SettingsPanel, type SettingsPanelProps } from './settings_panel';
export { BackgroundPanel } from './background_panel';
export { ImprovementDashboard } from './improvement_dashboard';

export { CognitivePanel } from '../behaviours/cognitive_panel';

export { DatingPanel } from '../dating/dating_panel';

export { CapabilitiesPanel } from './capabilities';
