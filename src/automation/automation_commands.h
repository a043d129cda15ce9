#pragma once
// The desktop automation commands, as the command table binds them. Most run one PowerShell
// script through run_powershell; finder_reveal starts `explorer`; open_url, open_app and
// spotify_play_search hand their text to `xdg-open`; the commands of other platforms answer a
// fixed sentence.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/process.h"
#include "common/result.h"

namespace kivo::automation {

// Sound, power, network and display.
Result<Json> system_volume_set(std::uint32_t level);
Result<Json> system_volume_get();
Result<Json> system_battery();
Result<Json> wifi_status();
Result<Json> system_dnd_toggle();
Result<Json> system_dark_mode_toggle();
Result<Json> caffeinate_start(std::optional<std::string> reason);
Result<Json> caffeinate_stop(std::uint32_t pid);
Result<Json> disk_space();

// Processes, clipboard, text and speech.
Result<Json> list_running_apps();
Result<Json> top_processes(std::optional<std::uint32_t> count);
Result<Json> kill_app(std::string name);
Result<Json> clipboard_read();
Result<Json> clipboard_write(std::string text);
Result<Json> word_count(std::optional<std::string> text);
Result<Json> speak(std::string text, std::optional<std::string> voice);
Result<Json> speak_voices();

// Starts the PowerShell that speaks the text.
Result<Child> start_speech(std::string_view text);
// speak with the start given: "speaking" once it has started, else the start's error alone.
Result<Json> speak_started_by(std::string_view text,
                              const std::function<Result<void>(std::string_view)>& start);

// {"words", "characters" (UTF-8 bytes), "lines"} of a text.
Json count_text(std::string_view text);

// Notifications, timers, the screenshot and images.
Result<Json> notify(std::string title, std::string body);
Result<Json> set_timer(std::uint64_t seconds, std::optional<std::string> label);
Result<Json> screenshot(std::optional<std::string> region);
// The screenshot with the home folder given (nullopt: none could be found).
Result<Json> screenshot_in(const std::optional<std::filesystem::path>& home);
Result<Json> image_resize(std::string path, std::uint32_t width, std::uint32_t height);
Result<Json> image_convert(std::string path, std::string format);

// Explorer, file search and launching.
Result<Json> finder_reveal(std::string path);
Result<Json> finder_trash(std::string path);
Result<Json> spotlight_search(std::string query, std::optional<std::string> folder);
Result<Json> open_url(std::string url);
Result<Json> open_app(std::string name);

// Weather and Spotify.
Result<Json> weather(std::optional<std::string> location);
Result<Json> spotify_play_search(std::string query);
Result<Json> spotify_now_playing();

// Hands a URL, document or application name to `xdg-open` as its one argument and waits for
// xdg-open to exit (at most 10 s); the error is the reason it could not be opened. A target
// beginning with "-" is refused, as xdg-open would take it for an option.
Result<void> open_on_desktop(const std::string& target);

// Commands of other platforms: a fixed sentence as a value or as the rejection.
Result<Json> whatsapp_read();
Result<Json> whatsapp_send(std::string to, std::string message);
Result<Json> imessage_send(std::string to, std::string message);
Result<Json> imessage_read(std::optional<std::string> from, std::optional<std::uint32_t> limit);
Result<Json> reminders_create(std::string title, std::optional<std::string> notes);
Result<Json> reminders_today();
Result<Json> notes_create(std::string title, std::string body);
Result<Json> notes_list(std::optional<std::uint32_t> limit);
Result<Json> calendar_create_event(std::string title, std::string start_date, std::string end_date,
                                   std::optional<std::string> calendar_name);
Result<Json> calendar_today();
Result<Json> script_applescript(std::string code);
Result<Json> script_jxa(std::string code);
Result<Json> voice_dictate(std::optional<std::uint64_t> duration_secs);
Result<Json> window_manage(std::string action);
Result<Json> spotify_control(std::string action);

}  // namespace kivo::automation
