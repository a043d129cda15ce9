/*
 * Builds the text of a content security policy from one fixed list of directives. The plain base
 * text is joined once and kept, while assemble_policy walks the same list for each call and adds
 * nonces and hashes to the script and style directives. Both keep the list's order, so with
 * nothing to add the two texts are equal. The API origin in the list is cut from the base address
 * set at build time.
 */
#include "pages/policy.h"

#include <algorithm>
#include <utility>
#include <vector>

#ifndef KIVO_API_BASE
#error "KIVO_API_BASE must be defined by the build"
#endif

namespace kivo {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Built on first use and shared by all later calls. The list's order is the order of the policy
// text.
const std::vector<Directive>& base_directives() {
    static const std::vector<Directive> directives = [] {
        // A string_view does not convert to std::string implicitly, so the constants need this
        // copy inside the braces.
        auto s = [](std::string_view v) { return std::string(v); };
        return std::vector<Directive>{
            {"default-src", {"'self'"}},
            {"connect-src",
             {"'self'", "ipc://localhost", "http://localhost:*", "ws://localhost:*", "wss://localhost:*",
              s(kHostedModelApiOrigin), s(maker_api_origin()), s(kWeatherServiceOrigin), s(kFontStylesOrigin),
              s(kFontFilesOrigin), s(kSecondFontApiOrigin)}},
            {"style-src", {"'self'", "'unsafe-inline'", s(kFontStylesOrigin), s(kSecondFontApiOrigin)}},
            {"font-src", {"'self'", s(kFontFilesOrigin), s(kSecondFontApiOrigin), s(kSecondFontCdnOrigin)}},
            {"img-src", {"'self'", "data:", "blob:"}},
            {"script-src", {"'self'", "'unsafe-inline'"}},
            {"media-src", {"'self'", "blob:"}},
        };
    }();
    return directives;
}

void append_directive(std::string& out, const Directive& directive) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const std::string& source : directive.sources) {
        out += ' ';
        out += source;
    }
}

void append_nonces(std::string& out, std::span<const std::string> nonces) {
    for (const std::string& nonce : nonces) {
        out += " 'nonce-";
        out += nonce;
        out += '\'';
    }
}

// Hashes arrive with their quotes and "sha256-" prefix, so only a space is added, unlike the bare
// nonces above.
void append_hashes(std::string& out, std::span<const std::string_view> hashes) {
    for (std::string_view hash : hashes) {
        out += ' ';
        out += hash;
    }
}

bool has_self(const Directive& directive) {
    return std::find(directive.sources.begin(), directive.sources.end(), "'self'") != directive.sources.end();
}

}  // namespace

std::string_view maker_api_base() {
    return KIVO_API_BASE;
}

std::string_view maker_api_origin() {
    return origin_of(maker_api_base());
}

std::string_view origin_of(std::string_view url) {
    std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return url;
    // The search starts 3 characters on, past "://", or its slashes would end the origin at once.
    // With no path, end is npos and substr keeps the whole text. The result is a view into url.
    std::size_t end = url.find_first_of("/?#", scheme_end + 3);
    return url.substr(0, end);
}

// An empty view means the key has no fixed policy.
std::string_view fixed_page_policy(std::string_view key) {
    return key == kCanvasPageKey ? kCanvasPolicy : std::string_view();
}

const std::string& base_policy() {
    static const std::string text = [] {
        std::string out;
        for (const Directive& directive : base_directives()) append_directive(out, directive);
        return out;
    }();
    return text;
}

std::string assemble_policy(std::span<const std::string> script_nonces,
                            std::span<const std::string> style_nonces,
                            std::span<const std::string_view> script_hashes,
                            std::span<const std::string_view> page_hashes) {
    std::size_t extra = 0;
    // The extra 1 is the space before each hash.
    for (std::string_view hash : script_hashes) extra += hash.size() + 1;
    for (std::string_view hash : page_hashes) extra += hash.size() + 1;
    std::string out;
    // 40 per nonce is only an estimate to limit reallocations; the string still grows if it is too
    // low.
    out.reserve(base_policy().size() + extra + 40 * (script_nonces.size() + style_nonces.size()) + 16);

    for (const Directive& directive : base_directives()) {
        bool is_script = directive.name == "script-src";
        bool is_style = directive.name == "style-src";
        // Browsers ignore 'unsafe-inline' in a directive that carries a nonce or hash, so adding
        // even one here turns off unlisted inline code for that directive. An empty set leaves the
        // directive as it is in the base text.
        bool adds =
            (is_script && (!script_nonces.empty() || !script_hashes.empty() || !page_hashes.empty())) ||
            (is_style && !style_nonces.empty());
        append_directive(out, directive);
        if (!adds) continue;
        // Both base lists already hold 'self', so this only acts if one of them loses it.
        if (!has_self(directive)) out += " 'self'";
        if (is_script) {
            append_nonces(out, script_nonces);
            append_hashes(out, script_hashes);
            append_hashes(out, page_hashes);
        } else {
            append_nonces(out, style_nonces);
        }
    }
    return out;
}

}  // namespace kivo
