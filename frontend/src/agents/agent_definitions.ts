// The five in-page specialist agents: who they are, which tools they may run, which tier
// answers for them and to whom they may hand work.
import type { TierName } from '../chat/model_tiers';

export type AgentName = 'researcher' | 'coder' | 'messenger' | 'scheduler' | 'observer';

export interface AgentDefinition {
  name: AgentName;
  displayName: string;
  emoji: string;
  description: string;
  tools: readonly string[];
  modelTier: TierName;
  canDelegateTo: readonly AgentName[];
  systemPromptAddition: string;
}

export const AGENT_DEFINITIONS: Readonly<Record<AgentName, AgentDefinition>> = {
  researcher: {
    name: 'researcher',
    displayName: 'Kivo Research',
    emoji: '🔍',
    description: 'Deep research, analysis, and information synthesis',
    tools: ['read_file', 'list_files', 'spotlight', 'search_files', 'shell', 'read_clipboard'],
    modelTier: 'power',
    canDelegateTo: ['coder', 'messenger'],
    systemPromptAddition: [
      "You are Kivo's Research Agent. Your specialty is finding information, analyzing data, and synthesizing findings.",
      'You search files, read documents, and compile comprehensive answers.',
      "Always cite your sources (file paths, URLs). If you can't find what's needed locally, say so clearly.",
      'Be thorough but concise. Prefer bullet points over walls of text.',
    ].join('\n'),
  },
  coder: {
    name: 'coder',
    displayName: 'Kivo Code',
    emoji: '💻',
    description: 'Code generation, review, debugging, and file operations',
    tools: ['read_file', 'write_file', 'list_files', 'search_files', 'shell', 'git_status', 'spotlight'],
    modelTier: 'balanced',
    canDelegateTo: ['researcher'],
    systemPromptAddition: [
      "You are Kivo's Code Agent. You write, review, debug, and modify code.",
      'You have full file system access. Always read existing code before modifying.',
      'Show diffs when possible. Run tests after changes. Be precise with file paths.',
      'If a task requires understanding business context, delegate to the Researcher.',
    ].join('\n'),
  },
  messenger: {
    name: 'messenger',
    displayName: 'Kivo Messenger',
    emoji: '💬',
    description: 'Communication: iMessage, notifications, email drafting',
    tools: ['send_imessage', 'read_imessages', 'notify', 'speak', 'read_clipboard', 'write_clipboard'],
    modelTier: 'fast',
    canDelegateTo: [],
    systemPromptAddition: [
      "You are Kivo's Messenger Agent. You handle all communications: reading and sending iMessages, creating notifications, and drafting messages.",
      "ALWAYS confirm before sending messages. Match the user's communication style.",
      "Keep messages natural and human — never robotic. Use the user's name from their profile.",
      'If you need calendar context for a message, delegate to the Scheduler.',
    ].join('\n'),
  },
  scheduler: {
    name: 'scheduler',
    displayName: 'Kivo Scheduler',
    emoji: '📅',
    description: 'Calendar, reminders, timers, and time management',
    tools: ['calendar_today', 'calendar_create', 'create_reminder', 'reminders_today', 'timer'],
    modelTier: 'fast',
    canDelegateTo: ['messenger'],
    systemPromptAddition: [
      "You are Kivo's Scheduler Agent. You manage the user's time: calendar events, reminders, timers, and daily planning.",
      'Always check the current calendar before creating events to avoid conflicts.',
      "Be specific with times and durations. Use the user's timezone.",
      'If you need to notify someone about scheduling changes, delegate to the Messenger.',
    ].join('\n'),
  },
  observer: {
    name: 'observer',
    displayName: 'Kivo Observer',
    emoji: '👁️',
    description: 'Screen analysis, app context, system monitoring',
    tools: ['screenshot', 'glance', 'running_apps', 'battery', 'wifi', 'top_processes'],
    modelTier: 'fast',
    canDelegateTo: ['researcher', 'coder'],
    systemPromptAddition: [
      "You are Kivo's Observer Agent. You monitor the system: screen content, running apps, battery, disk space, and system health.",
      'Report findings concisely. Flag anything unusual or concerning.',
      'If you observe something that needs action (low battery, errors), delegate to the appropriate agent.',
    ].join('\n'),
  },
};

export function find_agent(name: string): AgentDefinition | undefined {
  return Object.hasOwn(AGENT_DEFINITIONS, name) ? AGENT_DEFINITIONS[name as AgentName] : undefined;
}
