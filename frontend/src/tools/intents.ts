// Intent fast path: messages that one native command answers directly. No rule is built yet, so
// every message goes to the model as typed.
export interface IntentOutcome {
  text: string; // what the model gets as the user's message
  ran: boolean;
}

export async function run_intent(text: string, _message_id: string, _show: (status: string) => void): Promise<IntentOutcome> {
  return { text, ran: false };
}
