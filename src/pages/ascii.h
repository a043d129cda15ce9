#pragma once
// ASCII case folding for tag names, file extensions and header names.

#include <cstddef>
#include <string_view>

namespace kivo {

inline char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// Whether text[at..] begins with prefix, ignoring case.
inline bool starts_with_ascii_ci(std::string_view text, std::size_t at, std::string_view prefix) {
    return at <= text.size() && text.size() - at >= prefix.size() &&
           equals_ascii_ci(text.substr(at, prefix.size()), prefix);
}

inline bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && starts_with_ascii_ci(text, text.size() - suffix.size(), suffix);
}

// Keys the build scans as HTML (nonces, inline hashes) and serves with a policy.
inline bool is_html_key(std::string_view key) {
    return ends_with_ascii_ci(key, ".html") || ends_with_ascii_ci(key, ".htm");
}

// Keys whose bytes go into the script-hash list.
inline bool is_script_key(std::string_view key) {
    return ends_with_ascii_ci(key, ".js") || ends_with_ascii_ci(key, ".mjs");
}

}  // namespace kivo
