/*
 * Turns a request path into a complete response from the compressed page table. The path is
 * normalized, matched to an entry through a series of fallbacks, range-checked against the blob
 * and decompressed into the body. HTML bodies then get a fresh random number for each nonce
 * placeholder, and the same numbers go into the policy header, so filling must come before the
 * policy is assembled. Failures become plain-text 404 or 500 responses without a policy.
 */
#include "pages/serve.h"

#include <brotli/decode.h>
#include <sodium.h>

#include <cstdint>

#include "common/text.h"
#include "pages/ascii.h"
#include "pages/policy.h"

namespace kivo {

namespace {

// Gives -1 for anything but a hex digit, which percent_decode takes as "leave the % alone".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "/a%2" the "%" is at 2 and the size is 4, so 2
        // + 2 < 4 fails and the "%" is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%C3" gives 12 * 16 + 3 = 195, one raw byte. Output is not scanned again, so
                // "%2541" becomes "%41" and not "A".
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string random_nonce() {
    // Once, thread-safely; on Linux the bytes come from getrandom either way.
    [[maybe_unused]] static const int sodium_ready = sodium_init();
    std::uint64_t value = 0;
    // All 64 bits are random; written in decimal they make at most 20 digits, which need no
    // escaping in an attribute or a policy.
    randombytes_buf(&value, sizeof value);
    return std::to_string(value);
}

// Replaces every occurrence of the placeholder by its own fresh nonce.
void fill_nonces(std::string& body, std::string_view placeholder, std::vector<std::string>& nonces) {
    std::size_t at = body.find(placeholder);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(body.size() + 8);
    std::size_t from = 0;
    while (at != std::string::npos) {
        out.append(body, from, at - from);
        nonces.push_back(random_nonce());
        out += nonces.back();
        from = at + placeholder.size();
        // The search goes on in the old body, past the placeholder, so inserted digits are never
        // searched themselves.
        at = body.find(placeholder, from);
    }
    out.append(body, from);
    body = std::move(out);
}

PageResponse plain_response(int status, std::string body) {
    PageResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    response.body = std::move(body);
    return response;
}

}  // namespace

std::string_view PageResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ascii_ci(key, name)) return value;
    }
    return {};
}

std::string normalize_page_path(std::string_view request_path) {
    // Cut before decoding, so an encoded "%3F" or "%23" stays part of the path. Without either
    // mark, substr takes the whole text.
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    // Also done before decoding: "/x%2F" keeps its slash and becomes "/x/", while "/x/" becomes
    // "/x".
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = lossy_utf8(percent_decode(path));
    if (decoded.empty()) return "/index.html";
    if (decoded.front() != '/') decoded.insert(decoded.begin(), '/');
    return decoded;
}

const PageEntry* resolve_page(const PageTable& table, std::string_view request_path) {
    std::string path = normalize_page_path(request_path);
    // An exact key wins over the added suffixes, so "/features.txt" is served as itself, and
    // "/features" goes on to "/features.html" when it is no key.
    if (const PageEntry* entry = find_page(table, path)) return entry;
    if (const PageEntry* entry = find_page(table, path + ".html")) return entry;
    if (const PageEntry* entry = find_page(table, path + "/index.html")) return entry;
    return find_page(table, "/index.html");
}

std::string_view media_type_for(std::string_view key) {
    struct Kind {
        std::string_view extension;
        std::string_view media_type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".json", "application/json"},
    };
    std::size_t slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    for (const Kind& kind : kinds) {
        if (ends_with_ascii_ci(name, kind.extension)) return kind.media_type;
    }
    return "application/octet-stream";
}

PageResponse serve_page(const PageTable& table, std::string_view request_path) {
    const PageEntry* entry = resolve_page(table, request_path);
    if (entry == nullptr) return plain_response(404, "Not Found");

    PageResponse response;
    response.key = std::string(entry->key);
    // Written as a subtraction so that a huge offset or size cannot wrap around; the first test
    // keeps the difference from going below zero. With a blob of 100 bytes, offset 90 and size 20,
    // 20 > 10 is refused.
    if (entry->offset > table.blob.size() || entry->compressed_size > table.blob.size() - entry->offset) {
        return plain_response(500, "Corrupt page table");
    }
    response.body.resize(entry->size);
    // Goes in as the room in the body and comes back as the bytes written. A stream that needs
    // more room fails in the decoder, and a shorter one is caught by the comparison with
    // entry->size.
    std::size_t decoded_size = response.body.size();
    BrotliDecoderResult result = BrotliDecoderDecompress(
        entry->compressed_size, reinterpret_cast<const std::uint8_t*>(table.blob.data() + entry->offset),
        &decoded_size, reinterpret_cast<std::uint8_t*>(response.body.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->size) {
        return plain_response(500, "Corrupt page table");
    }

    response.headers.emplace_back("Content-Type", std::string(media_type_for(entry->key)));
    if (is_html_key(entry->key)) {
        std::vector<std::string> script_nonces;
        std::vector<std::string> style_nonces;
        fill_nonces(response.body, kScriptNoncePlaceholder, script_nonces);
        fill_nonces(response.body, kStyleNoncePlaceholder, style_nonces);
        // Chosen by the entry's key, not the request path, so each spelling that resolves to the
        // page gets the same policy. Nonces already filled into the body are not listed in a fixed
        // policy.
        std::string_view fixed = fixed_page_policy(entry->key);
        response.headers.emplace_back("Content-Security-Policy",
                                      !fixed.empty()
                                          ? std::string(fixed)
                                          : assemble_policy(script_nonces, style_nonces, table.script_hashes,
                                                            inline_hashes_of(table, *entry)));
    }
    return response;
}

}  // namespace kivo
