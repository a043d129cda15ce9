/*
 * Starts PowerShell, waits for it and turns its exit code and output into a value or an error
 * message. Caller text goes through the quote doubling before it is put into a script, and the
 * trimmed output can then be cut into lines. No state is kept between calls.
 */
#include "automation/powershell.h"

#include "common/process.h"
#include "common/text.h"

namespace kivo::automation {

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

Result<std::string> run_powershell(std::string_view script) {
    // Checked before anything is started, so a refused script leaves no process behind.
    if (has_nul(script)) return err(format_text("PowerShell error: {}", kNulRefusal));
    ProcessSpec spec;
    spec.program = "powershell";
    spec.args = {"-NoProfile", "-NonInteractive", "-Command", std::string(script)};
    auto run = run_and_capture(spec);
    if (!run) return err(format_text("PowerShell error: {}", run.error()));
    if (!run->status.success()) {
        return err(format_text("PowerShell failed: {}", trim_unicode(lossy_utf8(run->err))));
    }
    return std::string(trim_unicode(lossy_utf8(run->out)));
}

std::string escape_ps_quotes(std::string_view text) {
    // U+2018..U+201B are E2 80 98..9B in UTF-8; no other character's encoding contains that run.
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out.push_back(c);
        if (c == '\'') {
            out.push_back(c);
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80') {
            // Unsigned, because a signed char would make 0x98 negative and the range test would
            // fail.
            auto last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                // The first byte is already written, so E2 80 99 is completed here and then added
                // whole once more.
                out.append(text.substr(i + 1, 2));
                out.append(text.substr(i, 3));
                i += 2;
            }
        }
    }
    return out;
}

std::vector<std::string> split_output_lines(std::string_view output) {
    std::vector<std::string> lines;
    if (output.empty()) return lines;
    for (;;) {
        auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
        // A final "\n" opens no further line: "a\n" gives just "a".
        if (output.empty()) break;
    }
    return lines;
}

}  // namespace kivo::automation
