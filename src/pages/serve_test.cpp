/*
 * Runs the serving path from request text to response, mostly on the embedded fixture site. Path
 * normalization is tested alone first; then whole responses are checked for key, media type, body
 * and policy. The policy tests tie the header to the body: nonces found in the HTML must be the
 * ones listed, and hashes are computed again from script text. The last two tests build their own
 * tables, one for the canvas page and one whose bytes are then spoiled.
 */
#include "pages/serve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "pages/embed.h"
#include "pages/policy.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

// One directive ("script-src ...") of a policy text.
std::string directive_of(std::string_view policy, std::string_view name) {
    // The added space keeps a longer directive name that merely starts with this one from
    // matching.
    std::size_t at = policy.find(std::string(name) + " ");
    if (at == std::string_view::npos) return {};
    // The last directive has no "; " after it and therefore runs to the end of the policy.
    std::size_t end = policy.find("; ", at);
    return std::string(policy.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// Puts a space before each item, so the result can be appended directly to a directive; an empty
// list adds nothing.
std::string joined(std::span<const std::string_view> items) {
    std::string out;
    for (std::string_view item : items) {
        out += ' ';
        out += item;
    }
    return out;
}

// The values of every nonce="..." attribute in a body.
std::vector<std::string> nonce_attributes(const std::string& body) {
    std::vector<std::string> values;
    for (std::size_t at = body.find("nonce=\""); at != std::string::npos;
         at = body.find("nonce=\"", at + 1)) {
        // 7 is the length of nonce=" including the quote, so the value starts right after it.
        std::size_t start = at + 7;
        values.push_back(body.substr(start, body.find('"', start) - start));
    }
    return values;
}

TEST(NormalizePagePath, DropsQueryAndOneSlashThenDecodes) {
    struct Case {
        std::string_view request;
        std::string_view path;
    };
    // The order of the steps shows in the results: "/sv//" loses one slash only, and "/x%2F" keeps
    // the one that appears by decoding. Hex digits count in both cases, incomplete escapes stay as
    // text, and the lone byte FF becomes the three bytes of U+FFFD.
    for (const Case& c : std::vector<Case>{
             {"", "/index.html"},
             {"/", "/index.html"},
             {"/sv/", "/sv"},
             {"/sv//", "/sv/"},
             {"features", "/features"},
             {"/features?panel=x#top", "/features"},
             {"/a%2Eb%2fc", "/a.b/c"},
             {"/a%2", "/a%2"},
             {"/a%zz%", "/a%zz%"},
             {"/j%C3%A4mf%C3%B6r", "/j\xC3\xA4mf\xC3\xB6r"},
             {"/%FF", "/\xEF\xBF\xBD"},
             {"/x%2F", "/x/"},
         }) {
        EXPECT_EQ(normalize_page_path(c.request), c.path) << c.request;
    }
}

TEST(ServePage, ResolvesPathsOfTheFixtureSite) {
    struct Case {
        std::string_view request;
        std::string_view key;
        std::string_view media_type;
    };
    const std::string_view html = "text/html; charset=utf-8";
    // Covers each kind of answer: exact keys, keys found by adding ".html", and the fall back to
    // the index page. "/sv" ends at the index although "/sv/compare" exists, since a directory
    // without a page of its own has nothing to serve. ".." is not resolved by the normalization,
    // so "/../index.html" reaches the index as an unknown path.
    for (const Case& c : std::vector<Case>{
             {"", "/index.html", html},
             {"/", "/index.html", html},
             {"/index.html", "/index.html", html},
             {"/index", "/index.html", html},
             {"/features", "/features.html", html},
             {"/features/", "/features.html", html},
             {"/features?from=menu", "/features.html", html},
             {"/features.txt", "/features.txt", "text/plain; charset=utf-8"},
             {"/index.txt", "/index.txt", "text/plain; charset=utf-8"},
             {"/sv", "/index.html", html},
             {"/sv/", "/index.html", html},
             {"/sv/compare", "/sv/compare.html", html},
             {"/no/such/page", "/index.html", html},
             {"/../index.html", "/index.html", html},
             {"/404", "/404.html", html},
             {"/404.html", "/404.html", html},
             {"/compare%2Ehtml", "/compare.html", html},
             {"/compare%2ehtml", "/compare.html", html},
             {"/static/chunks/runtime-3f9a.js", "/static/chunks/runtime-3f9a.js",
              "text/javascript; charset=utf-8"},
             {"/static/css/site.css", "/static/css/site.css", "text/css; charset=utf-8"},
             {"/sitemap.xml", "/sitemap.xml", "application/xml"},
             {"/static/media/logo.svg", "/static/media/logo.svg", "image/svg+xml"},
             {"/icon.png", "/icon.png", "image/png"},
             {"/favicon.ico", "/favicon.ico", "image/x-icon"},
             {"/static/media/inter-latin.woff2", "/static/media/inter-latin.woff2", "font/woff2"},
             {"/manifest.json", "/manifest.json", "application/json"},
         }) {
        PageResponse response = serve_page(embedded_page_table(), c.request);
        EXPECT_EQ(response.status, 200) << c.request;
        EXPECT_EQ(response.key, c.key) << c.request;
        // The lower-case name also checks that headers are found without regard to case.
        EXPECT_EQ(response.header("content-type"), c.media_type) << c.request;
        // A policy must be there for HTML and absent for the other types, so both directions are
        // tested by one comparison.
        EXPECT_EQ(!response.header("Content-Security-Policy").empty(), c.media_type == html) << c.request;
    }
    // Only the end of the name counts: ".gz" is not in the list, and "js" without its dot is no
    // extension.
    EXPECT_EQ(media_type_for("/archive.tar.gz"), "application/octet-stream");
    EXPECT_EQ(media_type_for("/static/js"), "application/octet-stream");
    EXPECT_EQ(media_type_for("/INDEX.HTML"), "text/html; charset=utf-8");
}

TEST(ServePage, MainPagePolicyEndsWithScriptHashesThenItsOwn) {
    const PageTable& table = embedded_page_table();
    PageResponse response = serve_page(table, "/");
    ASSERT_EQ(response.key, "/index.html");
    EXPECT_NE(response.body.find("<span>kivo</span>"), std::string::npos);
    // A placeholder left in the body would be a nonce that is the same in every response.
    EXPECT_EQ(response.body.find("__KIVO_"), std::string::npos);

    // Fixes the number of script files in the fixture, so that the joined list below cannot pass
    // by being empty.
    ASSERT_EQ(table.script_hashes.size(), 4u);
    // The inline scripts exactly as stored; the empty one and the one in a comment are not hashed.
    std::string own = " " + csp_sha256("self.__boot=self.__boot||[];") + " " +
                      csp_sha256("self.__boot.push([1,\"index\"])") + " " +
                      csp_sha256("{\"page\":\"/\",\"props\":{}}");
    std::string policy(response.header("Content-Security-Policy"));
    // The whole directive is compared, which also proves that the page got no script nonce.
    EXPECT_EQ(directive_of(policy, "script-src"),
              "script-src 'self' 'unsafe-inline'" + joined(table.script_hashes) + own);
    // Equal to the base directive, since this page has no style placeholder and so adds no style
    // nonce.
    EXPECT_EQ(directive_of(policy, "style-src"), directive_of(base_policy(), "style-src"));
    EXPECT_TRUE(policy.ends_with("; media-src 'self' blob:"));
}

TEST(ServePage, NotFoundPageStyleCarriesAFreshListedNonce) {
    // Two spellings of one page, served separately, so that their nonces can be compared.
    PageResponse first = serve_page(embedded_page_table(), "/404");
    PageResponse second = serve_page(embedded_page_table(), "/404.html");
    std::vector<std::string> first_nonces = nonce_attributes(first.body);
    std::vector<std::string> second_nonces = nonce_attributes(second.body);
    // Must stop the test here on failure, because the lines below index the first element.
    ASSERT_EQ(first_nonces.size(), 1u);
    ASSERT_EQ(second_nonces.size(), 1u);
    EXPECT_NE(first_nonces[0], second_nonces[0]);
    EXPECT_NE(first.body.find("<style nonce=\"" + first_nonces[0] + "\">"), std::string::npos);
    EXPECT_TRUE(std::all_of(first_nonces[0].begin(), first_nonces[0].end(),
                            [](char c) { return c >= '0' && c <= '9'; }));

    std::string style = directive_of(first.header("Content-Security-Policy"), "style-src");
    // The listed nonce has to be the one in this response's own body; a policy made with another
    // number would not admit the style by its nonce.
    EXPECT_EQ(style, directive_of(base_policy(), "style-src") + " 'nonce-" + first_nonces[0] + "'");
    EXPECT_TRUE(style.starts_with("style-src 'self' 'unsafe-inline' "));
    EXPECT_EQ(directive_of(second.header("Content-Security-Policy"), "style-src"),
              directive_of(base_policy(), "style-src") + " 'nonce-" + second_nonces[0] + "'");
}

TEST(ServePage, OutsideScriptGetsANonceBeforeTheHashes) {
    const PageTable& table = embedded_page_table();
    PageResponse response = serve_page(table, "/features");
    std::vector<std::string> nonces = nonce_attributes(response.body);
    ASSERT_EQ(nonces.size(), 1u);
    EXPECT_NE(response.body.find("<script nonce=\"" + nonces[0] + "\" src=\"https://analytics.kivo.invalid/"),
              std::string::npos);
    std::string script = directive_of(response.header("Content-Security-Policy"), "script-src");
    // The space at the end demands at least one more source after the script-file hashes, namely a
    // hash of the page's own inline scripts.
    EXPECT_TRUE(script.starts_with("script-src 'self' 'unsafe-inline' 'nonce-" + nonces[0] + "'" +
                                   joined(table.script_hashes) + " "))
        << script;
}

// Script files are admitted by 'self' on every page; the hash list matches the files as built.
TEST(ServePage, EditedScriptLoadsBySelfWithoutAMatchingHash) {
    const PageTable& table = embedded_page_table();
    for (const PageEntry& entry : table.entries) {
        if (entry.key.ends_with(".html")) {
            std::string script =
                directive_of(serve_page(table, entry.key).header("Content-Security-Policy"), "script-src");
            EXPECT_TRUE(script.starts_with("script-src 'self' ")) << entry.key;
        }
        if (!entry.key.ends_with(".js")) continue;
        std::string bytes = serve_page(table, entry.key).body;
        // Exactly one: the served bytes are the hashed bytes, and no file is listed twice.
        EXPECT_EQ(std::count(table.script_hashes.begin(), table.script_hashes.end(), csp_sha256(bytes)), 1)
            << entry.key;
        // Flips the lowest bit of the middle byte. One changed bit gives another SHA-256, so the
        // count drops to 0 while 'self' still stands in each page's script-src.
        bytes[bytes.size() / 2] ^= 0x01;
        EXPECT_EQ(std::count(table.script_hashes.begin(), table.script_hashes.end(), csp_sha256(bytes)), 0)
            << entry.key;
    }
}

// The canvas runs the inline scripts of model-written HTML: its policy must allow them, which
// any hash or nonce would undo, and must reach nothing; the other pages keep theirs.
TEST(ServePage, CanvasPageHasItsOwnFixedPolicy) {
    test::TempDir site;
    auto write = [&](const char* name, std::string_view text) {
        std::ofstream(site.path() / name, std::ios::binary) << text;
    };
    write("index.html", "<html><body><script>boot()</script></body></html>");
    write("canvas.html",
          "<html><head><style>body{margin:0}</style></head><body><script>receive()</script></body></html>");
    auto built = build_page_table(site.path(), 1);
    ASSERT_TRUE(built) << built.error();
    PageTable table = (*built)->table();

    // The suffix, the trailing slash and the query all resolve to the same key, and the policy
    // follows the key.
    for (std::string_view request : {"/canvas.html", "/canvas", "/canvas/", "/canvas.html?x=1"}) {
        PageResponse canvas = serve_page(table, request);
        EXPECT_EQ(canvas.key, kCanvasPageKey) << request;
        EXPECT_EQ(canvas.header("Content-Security-Policy"), kCanvasPolicy) << request;
    }
    std::string policy(kCanvasPolicy);
    EXPECT_TRUE(policy.starts_with("default-src 'none'; ")) << policy;
    // Whole directives again: a nonce or hash added to either would make browsers ignore
    // 'unsafe-inline'.
    EXPECT_EQ(directive_of(policy, "script-src"), "script-src 'unsafe-inline'");
    EXPECT_EQ(directive_of(policy, "style-src"), "style-src 'unsafe-inline'");
    EXPECT_EQ(policy.find("'self'"), std::string::npos);
    EXPECT_EQ(policy.find("sha256"), std::string::npos);
    // Without a connect-src of its own, connections fall under default-src 'none'.
    EXPECT_EQ(policy.find("connect-src"), std::string::npos);
    EXPECT_TRUE(policy.ends_with("; sandbox allow-scripts"));

    PageResponse index = serve_page(table, "/");
    // This site has no script files, so the page's single inline hash follows the base sources
    // directly.
    EXPECT_EQ(directive_of(index.header("Content-Security-Policy"), "script-src"),
              "script-src 'self' 'unsafe-inline' " + csp_sha256("boot()"));
    EXPECT_EQ(fixed_page_policy("/index.html"), "");
    // The key is matched as a whole; a page of the same name in a subdirectory gets the shared
    // policy.
    EXPECT_EQ(fixed_page_policy("/sub/canvas.html"), "");
}

TEST(ServePage, BrokenTablesAnswerErrors) {
    // With no entries even the last fallback, "/index.html", finds nothing.
    EXPECT_EQ(serve_page(PageTable{}, "/").status, 404);

    auto built = build_page_table(KIVO_FIXTURE_SITE_DIR, 1);
    ASSERT_TRUE(built) << built.error();
    (*built)->blob.assign((*built)->blob.size(), '\x5a');
    // The blob keeps its length, so the range check passes and it is the decompression that has to
    // fail.
    EXPECT_EQ(serve_page((*built)->table(), "/").status, 500);
    (*built)->blob.resize(1);
    // One byte is left, fewer than the index entry's compressed data needs, so the range check
    // answers before the decoder runs.
    PageResponse truncated = serve_page((*built)->table(), "/");
    EXPECT_EQ(truncated.status, 500);
    EXPECT_EQ(truncated.header("Content-Security-Policy"), "");
}

}  // namespace
}  // namespace kivo
