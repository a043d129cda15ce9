// Every local-storage key of the main page, with the module that owns its content. All keys
// begin with "kivo_"; each holds one whole value, rewritten after every change.
export const STORAGE_KEYS = {
  auth_tokens: 'kivo_auth_tokens', // account client
  user_cache: 'kivo_user_cache', // account client
  cloud_config: 'kivo_cloud_config', // hosted model clients
  model_overrides: 'kivo_model_overrides', // model tiers
  conversations: 'kivo_conversations', // conversation store (fallback)
  tool_policy: 'kivo_tool_policy', // tool policy
  action_log: 'kivo_action_log', // tool policy
  onboarding_complete: 'kivo_onboarding_complete', // onboarding
  permissions_checked: 'kivo_permissions_checked', // frame and permission dialog
  active_pillars: 'kivo_active_pillars', // onboarding
  self_directed: 'kivo_self_directed', // autonomous runner, settings
  project_watcher_enabled: 'kivo_project_watcher_enabled', // project health watcher, settings
  channels_config: 'kivo_channels_config', // settings
  heartbeat_config: 'kivo_heartbeat_config', // heartbeat
  heartbeat_results: 'kivo_heartbeat_results', // heartbeat
  observer_enabled: 'kivo_observer_enabled', // observer
  observations: 'kivo_observations', // observer
  voicewake_config: 'kivo_voicewake_config', // voice wake
  autonomy_settings: 'kivo_autonomy_settings', // message auto-reply
  imessage_enabled: 'kivo_imessage_enabled', // message auto-reply
  valence: 'kivo_valence', // cognitive modules
  circadian: 'kivo_circadian',
  metacognition: 'kivo_metacognition',
  habits: 'kivo_habits',
  curiosity: 'kivo_curiosity',
  confidence: 'kivo_confidence',
  growth: 'kivo_growth',
  dream_memories: 'kivo_dream_memories', // dreams
  dream_graph: 'kivo_dream_graph',
  last_night_dream: 'kivo_last_night_dream',
  morning_dream_briefing: 'kivo_morning_dream_briefing',
} as const;
