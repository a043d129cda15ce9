/*
 * Parses version text into a SemVer and orders two of them. parse_semver peels the text from the
 * right: build metadata is checked and dropped, pre-release identifiers are kept, and what remains
 * must be three numbers. compare_semver relies on that checking when it turns numeric identifiers
 * back into numbers. Nothing is shared between calls, and bad text gives nullopt.
 */
#include "updater/version.h"

#include <charconv>

namespace kivo {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// True for an empty text as well, so callers rule that out themselves.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> read_number(std::string_view s) {
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars reports a value past 64 bits through ec, so 18446744073709551616 is refused
    // instead of wrapping.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// Dot-separated identifiers, each non-empty and of [0-9A-Za-z-].
std::optional<std::vector<std::string>> read_identifiers(std::string_view s) {
    std::vector<std::string> ids;
    for (;;) {
        const auto dot = s.find('.');
        std::string_view id = s.substr(0, dot);
        if (id.empty()) return std::nullopt;
        for (char c : id)
            if (!is_identifier_char(c)) return std::nullopt;
        ids.emplace_back(id);
        if (dot == std::string_view::npos) return ids;
        s.remove_prefix(dot + 1);
    }
}

int compare_numbers(std::uint64_t a, std::uint64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    std::string_view core = text;
    // The plus is cut first because build metadata may itself hold a dash: in 1.0.0+a-b the dash
    // starts no pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        if (!read_identifiers(core.substr(plus + 1))) return std::nullopt;
        core = core.substr(0, plus);
    }
    SemVer v;
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        auto pre = read_identifiers(core.substr(dash + 1));
        if (!pre) return std::nullopt;
        // Only pre-release numbers are held to the number rules: 1.2.3-01 is refused, 1.2.3+01
        // passes.
        for (const auto& id : *pre)
            if (all_digits(id) && !read_number(id)) return std::nullopt;
        v.pre = std::move(*pre);
        core = core.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = read_number(core.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        core = i < 2 ? core.substr(dot + 1) : std::string_view();
    }
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (int c = compare_numbers(a.major, b.major)) return c;
    if (int c = compare_numbers(a.minor, b.minor)) return c;
    if (int c = compare_numbers(a.patch, b.patch)) return c;
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const std::string& x = a.pre[i];
        const std::string& y = b.pre[i];
        const bool x_num = all_digits(x);
        const bool y_num = all_digits(y);
        int c = 0;
        if (x_num && y_num) {
            // Dereferencing needs identifiers that read_number accepts, which parse_semver
            // ensures; a SemVer filled by hand must keep to the same rule.
            c = compare_numbers(*read_number(x), *read_number(y));
        } else if (x_num != y_num) {
            c = x_num ? -1 : 1;  // numeric identifiers come first
        } else {
            c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        }
        if (c != 0) return c;
    }
    // With all shared identifiers equal, the longer list comes later: alpha before alpha.1.
    return compare_numbers(a.pre.size(), b.pre.size());
}

}  // namespace kivo
