#pragma once
// The content-security policy every page runs under, and the per-response additions (nonces,
// script hashes). The outside origins the pages may reach are chosen here and nowhere else.

#include <span>
#include <string>
#include <string_view>

#include "common/endpoints.h"

namespace kivo {

// Outside origins the pages talk to (bare origins: scheme and host).
inline constexpr std::string_view kHostedModelApiOrigin = "https://api.anthropic.com";
inline constexpr std::string_view kFontStylesOrigin = "https://fonts.googleapis.com";  // "Inter" style sheet
inline constexpr std::string_view kFontFilesOrigin = "https://fonts.gstatic.com";      // its font files
inline constexpr std::string_view kSecondFontApiOrigin = "https://api.fontshare.com";  // "Satoshi"
inline constexpr std::string_view kSecondFontCdnOrigin = "https://cdn.fontshare.com";

// The maker's API service base as built (the KIVO_API_BASE build option), and its origin.
std::string_view maker_api_base();
std::string_view maker_api_origin();

// "scheme://host[:port]" of an absolute URL: everything before the first "/", "?" or "#" after
// "://"; the whole text when it has no "://".
std::string_view origin_of(std::string_view url);

// The policy before any page adds to it: seven directives joined by "; ".
const std::string& base_policy();

// The canvas shows HTML a model wrote: its inline scripts and styles run, and it reaches nothing,
// not even this site, and is a sandbox wherever it is opened. Its HTML arrives by message, so
// it needs no script of its own beyond the inline one that receives it. Script hashes are never
// added to this policy: a hash would switch 'unsafe-inline' off.
inline constexpr std::string_view kCanvasPageKey = "/canvas.html";
inline constexpr std::string_view kCanvasPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; "
    "sandbox allow-scripts";

// The policy a page table key is always served with, instead of the assembled one; empty for
// every page that gets the shared policy.
std::string_view fixed_page_policy(std::string_view key);

// The policy of one HTML response. script-src gains, when any nonce or hash applies, 'self'
// (if absent), the script nonces, the script-file hashes and the page's inline hashes, in that
// order; style-src gains 'self' and the style nonces when there are any. Nonces are the bare
// numbers; hashes are complete source expressions.
std::string assemble_policy(std::span<const std::string> script_nonces,
                            std::span<const std::string> style_nonces,
                            std::span<const std::string_view> script_hashes,
                            std::span<const std::string_view> page_hashes);

}  // namespace kivo
