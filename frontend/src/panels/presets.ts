// The capabilities panel's catalogue: preset requests by category, and the onboarding's life
// modes. Every preset is offered on every platform.

export type PresetCategory = 'morning' | 'focus' | 'communication' | 'social' | 'parent' | 'hustle' | 'brain' | 'night' | 'wellness' | 'vacation' | 'system' | 'dev' | 'creative';

export interface Preset {
  id: string;
  name: string;
  emoji: string;
  text: string;
  category: PresetCategory;
  prompt: string;
}

export const PRESET_CATEGORIES: ReadonlyArray<{ id: PresetCategory; label: string; emoji: string }> = [
  { id: 'morning', label: 'Morning', emoji: '☀️' },
  { id: 'focus', label: 'Focus', emoji: '🎯' },
  { id: 'communication', label: 'Messages', emoji: '💬' },
  { id: 'social', label: 'Social', emoji: '🤝' },
  { id: 'parent', label: 'Family', emoji: '👨‍👩‍👧‍👦' },
  { id: 'hustle', label: 'Business', emoji: '💰' },
  { id: 'brain', label: 'Memory', emoji: '🧠' },
  { id: 'night', label: 'Night', emoji: '🌙' },
  { id: 'wellness', label: 'Wellness', emoji: '🧘' },
  { id: 'vacation', label: 'Vacation', emoji: '🏖️' },
  { id: 'system', label: 'System', emoji: '🖥️' },
  { id: 'dev', label: 'Developer', emoji: '🛠️' },
  { id: 'creative', label: 'Creative', emoji: '🎨' },
];

export const PRESETS: readonly Preset[] = [
  { id: "morning-briefing", name: "Morning Briefing", emoji: "☀️", category: "morning", text: "Calendar, weather, messages, reminders — all in one go", prompt: "Give me my morning briefing. Check: 1) Today's calendar events, 2) Current weather, 3) Any unread iMessages, 4) Today's reminders. Summarize everything warmly and concisely." },
  { id: "morning-autopilot", name: "Morning Auto-Pilot", emoji: "🚀", category: "morning", text: "Weather → calendar → messages → briefing read aloud via TTS", prompt: "Run my full morning routine: 1) Check weather, 2) Check calendar, 3) Read overnight messages, 4) Compose a briefing, 5) Read it aloud. Make it warm and human." },
  { id: "morning-news", name: "News Digest", emoji: "📰", category: "morning", text: "Top 5 news headlines relevant to your work", prompt: "Search the web for today's top 5 tech/business news headlines. Give me a 1-sentence summary of each. No opinions, just facts." },
  { id: "focus-mode", name: "Focus Mode", emoji: "🎯", category: "focus", text: "DND + caffeinate + timer. Your focus shield.", prompt: "Activate focus mode: 1) Enable caffeinate, 2) Toggle Do Not Disturb on, 3) Set a 90-minute focus timer. Confirm when active." },
  { id: "context-switcher", name: "Context Switcher", emoji: "🔀", category: "focus", text: "Opens your project, closes distractions, plays music, starts timer", prompt: "I'm starting deep work. 1) Toggle DND on, 2) Start caffeinate, 3) Set a 90-minute timer, 4) Search and play 'deep focus' on Spotify. Tell me when everything is set." },
  { id: "focus-summary", name: "Focus Exit", emoji: "🏁", category: "focus", text: "End focus — summarize missed messages and events", prompt: "My focus session is over. 1) Stop caffeinate, 2) Turn off DND, 3) Check any new iMessages, 4) Check if any calendar events happened. Give me a quick summary of what I missed." },
  { id: "message-check", name: "Message Check", emoji: "💬", category: "communication", text: "Read and summarize your latest messages", prompt: "Read my latest 10 iMessages and give me a summary. For any that need a reply, suggest what I could say." },
  { id: "follow-up-engine", name: "Follow-Up Engine", emoji: "🔁", category: "communication", text: "Check for unreplied messages and draft follow-ups", prompt: "Check my recent iMessages. Find any conversations where I was the last to receive a message more than 24 hours ago. For each one, suggest a follow-up message." },
  { id: "message-blast", name: "Quick Reply All", emoji: "⚡", category: "communication", text: "Draft replies for all unread conversations", prompt: "Read my unread iMessages. For each conversation that needs a reply, draft a quick, friendly response. Show me all drafts before sending." },
  { id: "social-catchup", name: "Reconnect", emoji: "🤝", category: "social", text: "Find contacts you haven't talked to recently, draft a catch-up message", prompt: "Look at my recent iMessage history. Find someone I haven't messaged in over a month. Suggest a warm, casual catch-up message I could send them." },
  { id: "birthday-reminder", name: "Birthday Check", emoji: "🎂", category: "social", text: "Check Contacts for upcoming birthdays", prompt: "Check my Contacts for any birthdays this week. If there are any, suggest a thoughtful birthday message for each person." },
  { id: "fridge-chain", name: "Fridge → Shopping List", emoji: "🧊", category: "parent", text: "Take a screenshot of your fridge → shopping list → text your partner", prompt: "Help me make a shopping list. Take a look at what I describe about my fridge, figure out what's missing for a week of meals, create a list, and help me text it to my partner for additions." },
  { id: "shopping-list", name: "Quick Shopping List", emoji: "🛒", category: "parent", text: "Tell Kivo what you need → creates a note → texts to partner", prompt: "Create a shopping list from what I tell you. Save it as an Apple Note titled 'Shopping List' with today's date." },
  { id: "bedtime-story", name: "Bedtime Story", emoji: "📖", category: "parent", text: "Kivo generates and reads a bedtime story aloud", prompt: "Create a short, gentle bedtime story for a young child (3-6 years old). Make it about 2 minutes long. Then read it aloud using text-to-speech." },
  { id: "invoice-followup", name: "Invoice Chase", emoji: "🧾", category: "hustle", text: "Check for overdue invoices, draft follow-up messages", prompt: "Help me follow up on unpaid invoices. I'll tell you about my clients and amounts. Draft professional but firm follow-up messages for each." },
  { id: "time-tracker", name: "Log Work", emoji: "⏱️", category: "hustle", text: "Tell Kivo what you worked on, it logs the time", prompt: "I want to log some work. I'll tell you what I did and for how long. Create a formatted note in Apple Notes with the date, project, and hours." },
  { id: "social-draft", name: "Social Post Draft", emoji: "✍️", category: "hustle", text: "Draft a social media post from a topic or idea", prompt: "Help me draft a social media post. I'll give you the topic or idea. Make it engaging, concise, and platform-appropriate. Copy it to my clipboard when done." },
  { id: "recall-search", name: "Search Memory", emoji: "🔍", category: "brain", text: "Search Kivo's memory for something you mentioned before", prompt: "Search your memory for anything I've mentioned before. I'll tell you what I'm looking for." },
  { id: "idea-capture", name: "Capture Idea", emoji: "💡", category: "brain", text: "Quick-save an idea to Apple Notes, tagged and dated", prompt: "I have an idea I want to save. Create an Apple Note with today's date, the idea, and any context. Save it under a folder called 'Ideas'." },
  { id: "note-taker", name: "Quick Note", emoji: "📝", category: "brain", text: "Turn clipboard content into a formatted Apple Note", prompt: "Read my clipboard content and create a well-formatted Apple Note from it. Give it a descriptive title based on the content." },
  { id: "end-of-day", name: "Wind Down", emoji: "🌆", category: "night", text: "Check remaining tasks, switch to dark mode, prepare for tomorrow", prompt: "Help me wind down: 1) Check remaining reminders, 2) Check tomorrow's calendar, 3) Switch to dark mode, 4) Lower volume to 20%. Brief me on what's left for tomorrow." },
  { id: "sleep-mode", name: "Sleep Mode", emoji: "😴", category: "night", text: "Dark mode + low volume + sleep music", prompt: "Activate sleep mode: 1) Switch to dark mode, 2) Set volume to 10%, 3) Search and play 'sleep ambient' on Spotify. Good night!" },
  { id: "screen-report", name: "Screen Time Report", emoji: "📊", category: "night", text: "Check your Mac usage for the day", prompt: "Give me a screen usage report: 1) Which apps are currently running, 2) Check my battery status (time on battery today). Summarize my day." },
  { id: "posture-reminder", name: "Posture Check", emoji: "🧍", category: "wellness", text: "Remind you to move every 45 minutes", prompt: "Set a 45-minute timer labeled 'Stand up and stretch! Walk around for 2 minutes.' Remind me that good posture matters." },
  { id: "screen-time", name: "Screen Break", emoji: "👀", category: "wellness", text: "20-20-20 rule: every 20 min, look 20 feet away for 20 seconds", prompt: "Set a 20-minute timer labeled '20-20-20: Look at something 20 feet away for 20 seconds. Your eyes will thank you.'" },
  { id: "break-timer", name: "Pomodoro", emoji: "🍅", category: "wellness", text: "Classic Pomodoro timer with notification", prompt: "Start a Pomodoro: set a 25-minute work timer. When it's done, I should take a 5-minute break. Notify me at the end." },
  { id: "vacation-responder", name: "Out of Office", emoji: "🏖️", category: "vacation", text: "Set an auto-response for all incoming messages", prompt: "Help me set up vacation mode. I'll tell you my dates and emergency contact. Draft an auto-reply message for iMessages. Enable auto-reply for all whitelisted contacts." },
  { id: "travel-assist", name: "Travel Helper", emoji: "✈️", category: "vacation", text: "Weather, currency, translations, local tips", prompt: "I'm traveling. Help me with: 1) Check the weather at my destination, 2) Quick tips for the area. What destination should I tell you about?" },
  { id: "return-briefing", name: "Return Briefing", emoji: "📬", category: "vacation", text: "Everything that happened while you were away", prompt: "I'm back from vacation. Give me a return briefing: 1) Check my latest iMessages, 2) Check today's calendar, 3) Check reminders. Summarize what needs my attention most." },
  { id: "system-health", name: "System Health", emoji: "🩺", category: "system", text: "Battery, disk, processes, Wi-Fi — quick checkup", prompt: "Run a system health check: 1) Battery status, 2) Disk space, 3) Top 5 CPU processes, 4) Wi-Fi status. Report anything concerning." },
  { id: "cleanup", name: "Desktop Cleanup", emoji: "🧹", category: "system", text: "Organize Desktop files by category", prompt: "Help me clean up: 1) List all files on ~/Desktop, 2) Categorize them, 3) Suggest organization. Don't move anything without asking." },
  { id: "keep-awake", name: "Stay Awake", emoji: "☕", category: "system", text: "Prevent Mac from sleeping", prompt: "Keep my Mac awake using caffeinate. Tell me the PID so I can stop it later." },
  { id: "find-large-files", name: "Space Finder", emoji: "💾", category: "system", text: "Find the biggest files on your Mac", prompt: "Find the 20 largest files in my home directory. Show file size and path. Suggest which ones might be safe to delete." },
  { id: "dev-status", name: "Dev Status", emoji: "🛠️", category: "dev", text: "Git status, processes, disk space", prompt: "Dev status report: 1) Git status, 2) Running dev servers (node/python processes), 3) Disk space. Anything I should know?" },
  { id: "kill-port", name: "Kill Port", emoji: "🔌", category: "dev", text: "Find and kill whatever's on a port", prompt: "Check what's running on port 3000 using `lsof -i :3000`. Tell me what it is and offer to kill it." },
  { id: "music-dj", name: "DJ Kivo", emoji: "🎧", category: "creative", text: "What's playing? Skip? Search? Kivo controls your music", prompt: "Be my DJ! 1) What's currently playing on Spotify? 2) Based on the vibe, suggest what to play next." },
  { id: "read-aloud", name: "Read Aloud", emoji: "🔊", category: "creative", text: "Read clipboard content aloud via TTS", prompt: "Read aloud whatever is in my clipboard right now. Use a clear, natural pace." },
];

export interface LifeMode {
  id: string;
  name: string;
  emoji: string;
  tagline: string;
}

export const LIFE_MODES: readonly LifeMode[] = [
  { id: 'morning', name: 'Morning Command Center', emoji: '☀️', tagline: 'Your day, briefed before coffee' },
  { id: 'focus', name: 'Deep Work Shield', emoji: '🎯', tagline: 'Focus like you have a bodyguard' },
  { id: 'communication', name: 'Communication Autopilot', emoji: '💬', tagline: 'Your messages, handled' },
  { id: 'social', name: 'Social Connector', emoji: '🤝', tagline: 'Never lose touch again' },
  { id: 'parent', name: 'Family Co-Pilot', emoji: '👨‍👩‍👧‍👦', tagline: 'Parenting meets AI' },
  { id: 'hustle', name: 'Side Hustle Engine', emoji: '💰', tagline: 'Your business runs while you sleep' },
  { id: 'brain', name: 'Second Brain', emoji: '🧠', tagline: 'Perfect recall, always' },
  { id: 'night', name: "Night Owl's Guardian", emoji: '🌙', tagline: 'Protecting you from 2am' },
  { id: 'wellness', name: 'Wellness Companion', emoji: '🧘', tagline: 'Your health, gently nudged' },
  { id: 'vacation', name: 'Vacation Mode', emoji: '🏖️', tagline: 'Actually disconnect' },
];
