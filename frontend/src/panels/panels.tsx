// The side panels the frame opens by name. Their insides load when first opened (frame/panel_host).
export type PanelName = 'settings' | 'background' | 'improvement' | 'cognitive' | 'dating' | 'capabilities';

export const PANEL_NAMES: readonly PanelName[] = ['settings', 'background', 'improvement', 'cognitive', 'dating', 'capabilities'];
