// Explorer, file search, launching, weather and Spotify commands.
#include <chrono>

#include "automation/automation_commands.h"
#include "automation/powershell.h"
#include "common/endpoints.h"
#include "common/process.h"
#include "common/text.h"

namespace kivo::automation {
namespace {

// xdg-open normally returns once a handler has the target, but with some desktops it runs the
// handler in the foreground; past this wait the target counts as handed over and xdg-open is
// left to run.
constexpr std::chrono::seconds kOpenHandOverWait{10};

// What xdg-open's exit codes mean, for when it says nothing itself.
std::string xdg_open_failure(const ExitStatus& status) {
    if (!status.code) return format_text("xdg-open was ended by signal {}", status.signal.value_or(0));
    switch (*status.code) {
        case 1:
            return "xdg-open refused its arguments";
        case 2:
            return "the file does not exist";
        case 3:
            return "no program was found to open it";
        case 4:
            return "opening it failed";
        default:
            return format_text("xdg-open exited with code {}", *status.code);
    }
}

// Characters that would change the weather request (its path, query or fragment) are
// percent-encoded; spaces and apostrophes stay as they are.
std::string weather_location_path(std::string_view location) {
    static constexpr std::string_view kEncoded = "%?#/\\";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : location) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || kEncoded.find(c) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Result<void> open_on_desktop(const std::string& target) {
    if (has_nul(target)) return err(std::string(kNulRefusal));
    // xdg-open takes no "--", so such a text would be read as one of its options.
    if (target.starts_with('-')) return err("a target may not begin with \"-\"");
    ProcessSpec spec;
    spec.program = "xdg-open";
    spec.args = {target};
    // Its output goes nowhere: what it starts inherits it, and a pipe held open by a browser
    // would keep this call waiting long after xdg-open itself has answered.
    auto child = Child::spawn(spec, Stdio::null, Stdio::null, Stdio::null);
    if (!child) return err(std::move(child).error());
    auto status = child->wait_until(Clock::now() + kOpenHandOverWait);
    if (!status) return err(std::move(status).error());
    // Still running: counted as handed over; dropping the handle leaves it to the reaper.
    if (!*status || (*status)->success()) return {};
    return err(xdg_open_failure(**status));
}

Result<Json> finder_reveal(std::string path) {
    if (has_nul(path)) return err(format_text("Explorer error: {}", kNulRefusal));
    ProcessSpec spec;
    spec.program = "explorer";
    spec.args = {"/select,", path};
    // Its exit code and output say nothing reliable about the window, so only the start counts.
    auto run = run_and_capture(spec);
    if (!run) return err(format_text("Explorer error: {}", run.error()));
    return "Revealed " + path;
}

Result<Json> finder_trash(std::string path) {
    auto run = run_powershell(
        format_text("$shell = New-Object -ComObject Shell.Application; $shell.Namespace(10).MoveHere('{}')",
                    escape_ps_quotes(path)));
    if (!run) return err(std::move(run).error());
    return "Moved to Recycle Bin: " + path;
}

Result<Json> spotlight_search(std::string query, std::optional<std::string> folder) {
    // Without a folder PowerShell expands its own profile variable, so it stands unquoted.
    std::string root = folder ? "'" + escape_ps_quotes(*folder) + "'" : std::string("$env:USERPROFILE");
    auto run =
        run_powershell(format_text("Get-ChildItem -Path {} -Recurse -ErrorAction SilentlyContinue | "
                                   "Where-Object { $_.Name -like '*{}*' } | "
                                   "Select-Object -First 30 -ExpandProperty FullName",
                                   root, escape_ps_quotes(query)));
    if (!run) return err(std::move(run).error());
    return std::move(*run);
}

Result<Json> open_url(std::string url) {
    if (auto opened = open_on_desktop(url); !opened)
        return err(format_text("Open URL error: {}", opened.error()));
    return "Opened " + url;
}

Result<Json> open_app(std::string name) {
    if (auto opened = open_on_desktop(name); !opened)
        return err(format_text("Open app error: {}", opened.error()));
    return "Opened " + name;
}

Result<Json> weather(std::optional<std::string> location) {
    std::string place = location.value_or("");
    if (has_nul(place)) return err(format_text("PowerShell error: {}", kNulRefusal));
    std::string url = format_text("{}/{}?format=3", kWeatherServiceOrigin, weather_location_path(place));
    auto run = run_powershell(
        format_text("(Invoke-WebRequest -Uri '{}' -TimeoutSec 5).Content", escape_ps_quotes(url)));
    if (!run) return err(std::move(run).error());
    return std::move(*run);
}

Result<Json> spotify_play_search(std::string query) {
    std::string uri = "spotify:search:";
    for (char c : query) {
        if (c == ' ') {
            uri += "%20";
        } else {
            uri.push_back(c);
        }
    }
    if (auto opened = open_on_desktop(uri); !opened) return err(std::move(opened).error());
    return "Searching Spotify for: " + query;
}

Result<Json> spotify_now_playing() {
    auto run = run_powershell(
        "(Get-Process -Name 'Spotify' -ErrorAction SilentlyContinue | Where-Object { $_.MainWindowTitle -ne "
        "'' } | "
        "Select-Object -First 1).MainWindowTitle");
    if (!run) return err(std::move(run).error());
    Json playing = Json::object();
    playing["track"] = run->empty() ? std::string("not running") : std::move(*run);
    return playing;
}

}  // namespace kivo::automation
