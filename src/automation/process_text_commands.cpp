// Process, clipboard, text and speech commands.
#include "automation/automation_commands.h"
#include "automation/powershell.h"
#include "common/text.h"

namespace kivo::automation {
namespace {

// The run must hold a value, since it is read here without a test; callers return the error first.
// Empty output gives an empty array, not an array with one empty name.
Json lines_answer(Result<std::string> run) {
    Json names = Json::array();
    for (auto& line : split_output_lines(*run)) names.push_back(std::move(line));
    return names;
}

// The code points with Unicode's White_Space property, so a no-break space (U+00A0) parts words
// too, while the zero-width space U+200B does not.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point that starts at `i` of valid UTF-8, and its length in bytes.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone tells the length: 0xE3 lies below 0xF0 but not below 0xE0, so it starts
    // three bytes.
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Keeps the loop below from reading past the end when the text stops inside a character.
    if (i + length > text.size()) length = text.size() - i;
    // The mask strips the length bits, then each further byte adds six bits: E3 80 80 gives 0x3,
    // 0xC0 and at last 0x3000.
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return c;
}

}  // namespace

Result<Json> list_running_apps() {
    auto run = run_powershell(
        "Get-Process | Where-Object {$_.MainWindowTitle -ne ''} | Select-Object -ExpandProperty ProcessName "
        "-Unique | Sort-Object");
    if (!run) return err(std::move(run).error());
    return lines_answer(std::move(run));
}

Result<Json> top_processes(std::optional<std::uint32_t> count) {
    // Just the "{}" is filled in; the other braces belong to PowerShell's calculated columns and
    // reach it as written.
    auto run = run_powershell(format_text(
        "Get-Process | Sort-Object CPU -Descending | Select-Object -First {} Name, "
        "@{N='CPU(s)';E={[math]::Round($_.CPU,1)}}, @{N='RAM(MB)';E={[math]::Round($_.WS/1MB,0)}} | "
        "Format-Table | Out-String",
        count.value_or(10)));
    if (!run) return err(std::move(run).error());
    return std::move(*run);
}

Result<Json> kill_app(std::string name) {
    auto run = run_powershell(
        format_text("Stop-Process -Name '{}' -Force -ErrorAction SilentlyContinue", escape_ps_quotes(name)));
    if (!run) return err(std::move(run).error());
    // Answers with the name as the caller gave it, not with the doubled quotes of the script.
    return "Killed: " + name;
}

Result<Json> clipboard_read() {
    // The runner trims both ends, so white space around the clipboard's text is not part of the
    // answer.
    auto run = run_powershell("Get-Clipboard");
    if (!run) return err(std::move(run).error());
    return std::move(*run);
}

Result<Json> clipboard_write(std::string text) {
    auto run = run_powershell(format_text("Set-Clipboard -Value '{}'", escape_ps_quotes(text)));
    if (!run) return err(std::move(run).error());
    return "copied";
}

Json count_text(std::string_view text) {
    std::uint64_t words = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        bool white = is_white_space(decode_at(text, i, length));
        // A word is counted at its first character, so a run of white space counts once and white
        // space at either end adds nothing.
        if (!white && !in_word) ++words;
        in_word = !white;
        i += length;
    }
    std::uint64_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    // Counts a last line that has no "\n": "a b\nc" and "a b\nc\n" both have two lines, and the
    // empty text has none.
    if (!text.empty() && !text.ends_with('\n')) ++lines;
    Json counts = Json::object();
    counts["words"] = words;
    // The length in UTF-8 bytes, not in code points: "a", U+00A0 and "b" make 4.
    counts["characters"] = static_cast<std::uint64_t>(text.size());
    counts["lines"] = lines;
    return counts;
}

Result<Json> word_count(std::optional<std::string> text) {
    // A given text is used even when it is empty; the clipboard is read only when there is none.
    if (text) return count_text(*text);
    auto run = run_powershell("Get-Clipboard");
    if (!run) return err(std::move(run).error());
    return count_text(*run);
}

Result<Child> start_speech(std::string_view text) {
    // This path does not go through run_powershell, so it needs its own test, and its errors carry
    // no "PowerShell error: " prefix.
    if (has_nul(text)) return err(std::string(kNulRefusal));
    ProcessSpec spec;
    spec.program = "powershell";
    spec.args = {"-NoProfile", "-Command",
                 format_text("Add-Type -AssemblyName System.Speech; $s = New-Object "
                             "System.Speech.Synthesis.SpeechSynthesizer; $s.Speak('{}')",
                             escape_ps_quotes(text))};
    return Child::spawn(spec, Stdio::null, Stdio::null, Stdio::null);
}

Result<Json> speak_started_by(std::string_view text,
                              const std::function<Result<void>(std::string_view)>& start) {
    // The starter is passed in so that a caller can keep the child process and wait for it. Only a
    // failure to start is reported.
    if (auto started = start(text); !started) return err(std::move(started).error());
    return "speaking";
}

Result<Json> speak(std::string text, std::optional<std::string>) {
    // Not waited for: the speech goes on after the answer, and the reaper collects the process.
    return speak_started_by(text, [](std::string_view t) -> Result<void> {
        auto child = start_speech(t);
        if (!child) return err(std::move(child).error());
        return {};
    });
}

Result<Json> speak_voices() {
    auto run = run_powershell(
        "Add-Type -AssemblyName System.Speech; $s = New-Object System.Speech.Synthesis.SpeechSynthesizer; "
        "$s.GetInstalledVoices() | ForEach-Object { $_.VoiceInfo.Name }");
    if (!run) return err(std::move(run).error());
    return lines_answer(std::move(run));
}

}  // namespace kivo::automation
