#include "gateway/main/commands.h"

#include <cstdio>

#include "common/process.h"
#include "common/text.h"

namespace kivo::gateway {
namespace {

std::string text_arg(const Json& args, const char* key) {
    if (!args.is_object()) return "";
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

unsigned long long limit_arg(const Json& args) {
    if (!args.is_object()) return 10;
    auto it = args.find("limit");
    if (it == args.end()) return 10;
    if (it->is_number_unsigned()) return it->get<unsigned long long>();
    if (it->is_number_integer() && it->get<long long>() >= 0)
        return static_cast<unsigned long long>(it->get<long long>());
    return 10;
}

std::string join_lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out.push_back('\n');
        out += line;
    }
    return out;
}

Result<std::string> run_shell(const ProgramRunner& run, const std::string& line) {
    return run("sh", {"-c", line});
}
Result<std::string> run_osascript(const ProgramRunner& run, const std::string& script) {
    return run("osascript", {"-e", script});
}

Result<Json> as_answer(Result<std::string> outcome) {
    if (!outcome) return err(std::move(outcome).error());
    return Json(std::move(outcome).value());
}

}  // namespace

Result<std::string> run_program(const std::string& program, const std::vector<std::string>& args) {
    ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    auto run = run_and_capture(spec);
    if (!run) return err(std::move(run).error());
    const std::string& bytes = run->status.success() ? run->out : run->err;
    std::string text(trim_unicode(lossy_utf8(bytes)));
    if (!run->status.success()) return err(std::move(text));
    return text;
}

std::string applescript_quote(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string shell_quote(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out;
}

std::string weather_path_escape(std::string_view location) {
    static constexpr std::string_view kEscaped = "%?#/\\[]{}";
    std::string out;
    for (char c : location) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || kEscaped.find(c) != std::string_view::npos) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", b);
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string weather_line(std::string_view location) {
    return format_text("curl -s '{}/{}?format=%C+%t+%w'", kWeatherServiceOrigin,
                       shell_quote(weather_path_escape(location)));
}

std::string clipboard_line(std::string_view text) {
    // printf keeps the text as it is; echo would rewrite backslash sequences.
    return format_text("printf '%s\\n' '{}' | pbcopy", shell_quote(text));
}

std::string screenshot_line() {
    // A private file per capture, removed afterwards; the status is the capture's or base64's.
    return "f=$(mktemp /tmp/kivo-gateway-screenshot.XXXXXX) || exit 1; "
           "screencapture -x -t jpg \"$f\" && base64 \"$f\"; s=$?; rm -f \"$f\"; exit $s";
}

std::string notify_script(std::string_view title, std::string_view body) {
    return format_text("display notification \"{}\" with title \"{}\"", applescript_quote(body),
                       applescript_quote(title));
}

std::string send_script(std::string_view to, std::string_view message) {
    return join_lines({"tell application \"Messages\"",
                       format_text("send \"{}\" to buddy \"{}\" of service \"iMessage\"",
                                   applescript_quote(message), applescript_quote(to)),
                       "end tell"});
}

std::string chat_script(std::string_view from, unsigned long long limit) {
    return join_lines(
        {"tell application \"Messages\"",
         format_text(
             "set msgs to (messages of chat id \"iMessage;-;{}\" whose date sent > (current date) - 86400)",
             applescript_quote(from)),
         "set output to \"\"",
         format_text("repeat with m in (items 1 thru (minimum of {count of msgs, {}}) of msgs)", limit),
         "set output to output & (sender of m) & \": \" & (text of m) & linefeed", "end repeat",
         "return output", "end tell"});
}

std::string database_script(unsigned long long limit) {
    return format_text(
        "do shell script \"sqlite3 ~/Library/Messages/chat.db \\\"SELECT DISTINCT handle.id, message.text, "
        "datetime(message.date/1000000000+978307200,'unixepoch','localtime') FROM message JOIN handle ON "
        "message.handle_id=handle.ROWID WHERE message.is_from_me=0 AND message.text IS NOT NULL ORDER BY "
        "message.date DESC LIMIT {}\\\"\"",
        limit);
}

std::string calendar_script() {
    return join_lines(
        {"tell application \"Calendar\"", "set today to current date", "set output to \"\"",
         "repeat with c in calendars",
         "repeat with e in (events of c whose start date >= today and start date < (today + 1 * days))",
         "set output to output & (summary of e) & \" at \" & time string of (start date of e) & linefeed",
         "end repeat", "end repeat", "return output", "end tell"});
}

std::string spotify_script() {
    return join_lines({"tell application \"Spotify\"",
                       "return (artist of current track) & \" - \" & (name of current track)", "end tell"});
}

std::string_view built_for_os() {
#if defined(__APPLE__)
    return "macOS";
#elif defined(_WIN32)
    return "Windows";
#else
    return "Linux";
#endif
}

Result<Json> execute_command(std::string_view name, const Json& args, const ProgramRunner& run) {
    if (name == "shell" || name == "tool_run_command")
        return as_answer(run_shell(run, text_arg(args, "command")));
    if (name == "notify") {
        bool has_title = args.is_object() && args.contains("title") && args["title"].is_string();
        std::string title = has_title ? text_arg(args, "title") : std::string(kDefaultNotifyTitle);
        return as_answer(run_osascript(run, notify_script(title, text_arg(args, "body"))));
    }
    if (name == "weather") return as_answer(run_shell(run, weather_line(text_arg(args, "location"))));
    if (name == "screenshot" || name == "screen_capture") return as_answer(run_shell(run, screenshot_line()));
    if (name == "wifi_status") return as_answer(run_shell(run, "networksetup -getairportnetwork en0"));
    if (name == "system_battery") return as_answer(run_shell(run, "pmset -g batt"));
    if (name == "clipboard_read") return as_answer(run_shell(run, "pbpaste"));
    if (name == "clipboard_write") return as_answer(run_shell(run, clipboard_line(text_arg(args, "text"))));
    if (name == "imessage_send") {
        return as_answer(run_osascript(run, send_script(text_arg(args, "to"), text_arg(args, "message"))));
    }
    if (name == "imessage_read") {
        unsigned long long limit = limit_arg(args);
        bool from_given = args.is_object() && args.contains("from") && args["from"].is_string();
        return as_answer(run_osascript(
            run, from_given ? chat_script(text_arg(args, "from"), limit) : database_script(limit)));
    }
    if (name == "calendar_today") return as_answer(run_osascript(run, calendar_script()));
    if (name == "spotify_now_playing") return as_answer(run_osascript(run, spotify_script()));
    if (name == "script_applescript") return as_answer(run_osascript(run, text_arg(args, "code")));
    if (name == "get_system_info") {
        auto host = run_shell(run, "hostname");
        Json info = Json::object();
        info["gateway"] = true;
        info["hostname"] = host ? std::string(trim_unicode(*host)) : std::string();
        info["os"] = std::string(built_for_os());
        info["version"] = "0.2.0";
        return info;
    }
    return err(format_text("Unknown command: {}", name));
}

}  // namespace kivo::gateway
