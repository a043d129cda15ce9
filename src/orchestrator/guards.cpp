#include "orchestrator/guards.h"

#include <array>
#include <string>
#include <system_error>
#include <vector>

#include "common/home.h"
#include "common/text.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 14> kDangerousPatterns = {
    "rm -rf /",      "rm -rf ~",    "rm -rf $home", "mkfs",         "dd if=",
    ":(){ :|:& };:", "chmod 777",   "chmod -r 777", "> /dev/sd",    "> /dev/disk",
    "/etc/passwd",   "/etc/shadow", "/etc/hosts",   "networksetup",
};
constexpr std::array<std::string_view, 2> kDownloadMarkers = {"curl ", "wget "};
constexpr std::array<std::string_view, 8> kInterpreterMarkers = {"| bash", "| sh", "| zsh",    "|bash",
                                                                 "|sh",    "|zsh", "| python", "|python"};
constexpr std::array<std::string_view, 2> kSshMarkers = {"ssh-keygen", "authorized_keys"};

constexpr std::array<std::string_view, 10> kAllowedHiddenFolders = {
    ".npm", ".kivo", ".venv", ".cache", ".local", ".pyenv", ".ollama", ".config", ".cargo", ".rustup",
};
constexpr std::array<std::string_view, 5> kSensitivePatterns = {".ssh/", ".gnupg/", ".aws/credentials",
                                                                ".netrc", ".env"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
    for (auto part : parts)
        if (contains(text, part)) return true;
    return false;
}

// Lower-cases for matching against ASCII patterns. Beyond ASCII only the two characters whose
// lower-case forms contain ASCII letters matter (KELVIN SIGN to "k", capital I with dot above to
// "i" plus a combining dot); every other character lower-cases to something no pattern holds.
std::string lower_for_matching(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (text.substr(i, 3) == "\xe2\x84\xaa") {
            out += 'k';
            i += 2;
        } else if (text.substr(i, 2) == "\xc4\xb0") {
            out += "i\xcc\x87";
            i += 1;
        } else {
            out += c;
        }
    }
    return out;
}

// The first word of the text split at Unicode white space ("" when it holds none).
bool first_word_is(std::string_view text, std::string_view word) {
    std::string_view trimmed = trim_unicode(text);
    if (trimmed.substr(0, word.size()) != word) return false;
    std::string_view rest = trimmed.substr(word.size());
    // The word ends there when the rest is empty or starts with white space, which trimming would
    // remove from its front (the rest cannot be all white space: the text is trimmed).
    return rest.empty() || trim_unicode(rest).data() != rest.data();
}

std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        std::string text = part.string();
        if (!text.empty()) parts.push_back(std::move(text));
    }
    return parts;
}

// The components of `path` below `home`, or nullopt when `path` is not inside it (whole
// components compared exactly).
std::optional<std::vector<std::string>> remainder_below(const fs::path& path, const fs::path& home) {
    const auto path_parts = components(path);
    const auto home_parts = components(home);
    if (path_parts.size() < home_parts.size()) return std::nullopt;
    for (std::size_t i = 0; i < home_parts.size(); ++i)
        if (path_parts[i] != home_parts[i]) return std::nullopt;
    return std::vector<std::string>(path_parts.begin() + static_cast<std::ptrdiff_t>(home_parts.size()),
                                    path_parts.end());
}

bool is_allowed_hidden(std::string_view name) {
    for (auto allowed : kAllowedHiddenFolders)
        if (name == allowed) return true;
    return false;
}

// The tests on a path below home: hidden first folder, then sensitive names.
Result<void> check_place(std::string_view given, const fs::path& target, const fs::path& home) {
    auto remainder = remainder_below(target, home);
    if (!remainder) return err(format_text("Blocked: path '{}' is outside home directory", given));
    if (remainder->empty()) return {};
    const std::string first = lossy_utf8(remainder->front());
    if (!first.empty() && first[0] == '.' && !is_allowed_hidden(first))
        return err(format_text("Blocked: cannot write to '{}' (sensitive hidden directory)", first));
    std::string joined;
    for (const auto& part : *remainder) {
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    for (auto pattern : kSensitivePatterns)
        if (contains(joined, pattern))
            return err(format_text("Blocked: cannot write to sensitive path '{}'", pattern));
    return {};
}

// The place a write really reaches: every symbolic link on the way followed, a dangling one too
// (writing through it creates its target), and the part that does not exist yet appended as
// written. Nothing is trusted when the links cannot be followed.
std::optional<fs::path> follow_links(const fs::path& path, int links_left) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Below a file nothing exists either: the place is its parent's, and the write will fail.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return std::nullopt;
    if (fs::is_symlink(status)) {
        if (links_left == 0) return std::nullopt;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        if (target.is_relative()) target = path.parent_path() / target;
        return follow_links(target, links_left - 1);
    }
    if (fs::exists(status)) {
        fs::path real = fs::canonical(path, ec);
        if (ec) return std::nullopt;
        return real;
    }
    if (!path.has_relative_path()) return path;
    auto parent = follow_links(path.parent_path(), links_left);
    if (!parent) return std::nullopt;
    return *parent / path.filename();
}

std::optional<fs::path> resolve_place(const fs::path& path) {
    auto followed = follow_links(path, 40);
    if (!followed) return std::nullopt;
    return followed->lexically_normal();
}

// Home as the system names it, every link followed.
fs::path real_home_of(const fs::path& lexical_home) {
    return resolve_place(lexical_home).value_or(lexical_home);
}

}  // namespace

Result<void> check_command_safety(std::string_view command) {
    const std::string text = lower_for_matching(command);
    for (auto pattern : kDangerousPatterns)
        if (contains(text, pattern)) return err(format_text("Blocked dangerous pattern: {}", pattern));
    for (std::string_view word : {"su", "sudo"})
        if (first_word_is(text, word)) return err(format_text("Blocked: privilege escalation ({})", word));
    if (contains_any(text, kDownloadMarkers) && contains_any(text, kInterpreterMarkers))
        return err("Blocked: piping downloaded content to an interpreter");
    if (contains_any(text, kSshMarkers)) return err("Blocked: SSH key manipulation");
    return {};
}

Result<void> check_write_path(std::string_view path) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return check_write_path_in(path, home_dir(), ec ? std::nullopt : std::optional<fs::path>(cwd));
}

Result<void> check_write_path_in(std::string_view path, const std::optional<fs::path>& home,
                                 const std::optional<fs::path>& cwd) {
    if (!home) return err("Cannot determine home directory");
    // The system would take the path only up to the NUL: what is judged is not what is written.
    if (path.find('\0') != std::string_view::npos) return err("Blocked: path contains a NUL byte");
    fs::path target;
    if (path.substr(0, 2) == "~/") {
        target = *expand_home(path, home);
    } else if (path.substr(0, 1) == "/") {
        target = fs::path(path);
    } else {
        target = cwd.value_or(*home) / fs::path(path);
    }
    const fs::path lexical_home = home->lexically_normal();
    if (auto checked = check_place(path, target.lexically_normal(), lexical_home); !checked) return checked;

    // A symbolic link below home may lead anywhere; judge the place the write would reach. A place
    // that cannot be worked out (a loop of links, an unreadable folder) is left to the write, which
    // fails on it or judges the file it opened.
    const auto real_target = resolve_place(target);
    if (!real_target) return {};
    return check_place(path, *real_target, real_home_of(lexical_home));
}

Result<void> check_opened_place(std::string_view given, const fs::path& place) {
    return check_opened_place_in(given, place, home_dir());
}

Result<void> check_opened_place_in(std::string_view given, const fs::path& place,
                                   const std::optional<fs::path>& home) {
    if (!home) return err("Cannot determine home directory");
    const fs::path lexical_home = home->lexically_normal();
    return check_place(given, place.lexically_normal(), real_home_of(lexical_home));
}

}  // namespace kivo
