// Commands of other platforms: each reads its arguments and answers its fixed sentence.
#include "automation/automation_commands.h"

namespace kivo::automation {

// An answer made with err is a failed result: the sentence reaches the caller as the error text,
// not as a value.
Result<Json> whatsapp_read() {
    return err("WhatsApp integration is not yet available on Windows.");
}

Result<Json> whatsapp_send(std::string, std::string) {
    return err("WhatsApp integration is not yet available on Windows.");
}

// The parameters stay unnamed because nothing reads them. Their types still fix which arguments
// the command takes.
Result<Json> imessage_send(std::string, std::string) {
    return err("iMessage is not available on Windows");
}

Result<Json> imessage_read(std::optional<std::string>, std::optional<std::uint32_t>) {
    return err("iMessage is not available on Windows");
}

Result<Json> reminders_create(std::string, std::optional<std::string>) {
    return err("Reminders is not available on Windows");
}

// The sentence is returned as the value here, so the call succeeds with a JSON string, while
// reminders_create answers nearly the same words as an error.
Result<Json> reminders_today() {
    return "Reminders is not available on Windows.";
}

Result<Json> notes_create(std::string, std::string) {
    return err("Apple Notes is not available on Windows");
}

// Succeeds with the sentence as a JSON string, whatever count is given; notes_create fails
// instead.
Result<Json> notes_list(std::optional<std::uint32_t>) {
    return "Apple Notes is not available on Windows. Use OneNote or Notion.";
}

Result<Json> calendar_create_event(std::string, std::string, std::string, std::optional<std::string>) {
    return err("Calendar creation requires Outlook on Windows");
}

// A success holding text, not a list of events: a caller that expects an array must check the type
// first.
Result<Json> calendar_today() {
    return "Calendar integration requires Outlook on Windows . This feature will be available in a future "
           "update.";
}

Result<Json> script_applescript(std::string) {
    return err("AppleScript is not available on Windows");
}

Result<Json> script_jxa(std::string) {
    return err("JXA is not available on Windows");
}

Result<Json> voice_dictate(std::optional<std::uint64_t>) {
    return err(
        "Voice dictation on Windows requires the Speech API. This feature will be available in a future "
        "update.");
}

// Succeeds with the sentence for any argument, so success here does not mean that a window was
// changed.
Result<Json> window_manage(std::string) {
    return "Window management on Windows . This feature will be available in a future update.";
}

Result<Json> spotify_control(std::string) {
    return err(
        "Spotify control on Windows requires the Spotify Web API . This feature will be available in a "
        "future "
        "update.");
}

}  // namespace kivo::automation
