#include "shell/links.h"

namespace kivo {
namespace {

constexpr std::string_view kExternalPrefixes[] = {"mailto:", "tel:", "http://", "https://"};

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool shell_open_allowed(std::string_view url) {
    for (std::string_view prefix : kExternalPrefixes) {
        if (!url.starts_with(prefix)) continue;
        // The prefix, one word character, then at least one character that is not a newline.
        std::size_t n = prefix.size();
        return url.size() > n + 1 && is_word_char(url[n]) && url[n + 1] != '\n';
    }
    return false;
}

}  // namespace kivo
