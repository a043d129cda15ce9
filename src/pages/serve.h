#pragma once
// Serving the page table: request path -> response with the file's bytes, its media type and,
// for HTML, the page's content-security policy with fresh nonces. The web view's scheme handler
// and the loopback page server both wrap serve_page().

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/page_table.h"

namespace kivo {

struct PageResponse {
    int status = 200;
    std::string key;  // the table entry served, empty when none
    // "Content-Type" always; "Content-Security-Policy" on HTML pages.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of a header (name compared without regard to case), empty when absent.
    std::string_view header(std::string_view name) const;
};

// The request path as looked up: query and fragment dropped, one trailing "/" removed,
// percent-decoded (invalid UTF-8 becomes U+FFFD), a leading "/" ensured; "/index.html" when
// nothing is left.
std::string normalize_page_path(std::string_view request_path);

// The entry that answers a request path: the path itself, then path + ".html", then
// path + "/index.html", then "/index.html". nullptr only when the table has no index page.
const PageEntry* resolve_page(const PageTable& table, std::string_view request_path);

// The media type sent for a table key, by its extension.
std::string_view media_type_for(std::string_view key);

// Resolves, decompresses and, for HTML, fills the nonce placeholders from the OS random source
// and assembles the policy. Safe to call from any thread.
PageResponse serve_page(const PageTable& table, std::string_view request_path);

}  // namespace kivo
