/*
 * Tests the build side of the page table against real folders on disk, and reads the result back
 * through the lookup and serving code. Most table tests write a small site into a temporary
 * folder, build it at quality 1 and inspect the returned table. One test instead builds a fixture
 * folder and compares it with the table linked into the test program, so that linked table has to
 * come from the same folder and the same compression settings. The hash and HTML steps are also
 * tested alone, on plain strings.
 */
#include "pages/embed.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/serve.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// A site folder for one test, removed with everything in it.
class TempSite {
  public:
    const fs::path& path() const { return dir_.path(); }
    void write(const std::string& relative, const std::string& bytes) const {
        fs::path file = path() / relative;
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is closed at the end of this statement and the bytes
        // are on disk before a build reads them. Binary mode keeps newlines as given, which the
        // body comparisons rely on.
        std::ofstream(file, std::ios::binary) << bytes;
    }

  private:
    test::TempDir dir_;
};

TEST(CspSha256, KnownDigests) {
    EXPECT_EQ(csp_sha256(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(csp_sha256("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // 8 characters of prefix, 44 of base64 for a 32-byte digest and the closing quote make 53.
    EXPECT_EQ(csp_sha256("abc").size(), 53u);
}

TEST(PrepareHtml, MarksNoncesAndCollectsInlineScripts) {
    const std::string style = "nonce=\"__KIVO_STYLE_NONCE__\"";
    const std::string script = "nonce=\"__KIVO_SCRIPT_NONCE__\"";
    struct Case {
        std::string html;
        std::string expected_html;
        std::vector<std::string> inline_scripts;
    };
    // The cases pin the edges of the tag scan: names match in any case but must match whole, so
    // "scripts" and "stylex" are left alone. A src starting with "/" or "//" gets no nonce, an
    // empty script yields no entry, and tags inside comments, attribute values or script text do
    // not count. A script left open still yields its text up to the end of the input.
    const std::vector<Case> cases = {
        {"<style>a{}</style>", "<style " + style + ">a{}</style>", {}},
        {"<STYLE media=\"x\">a{}</Style>", "<STYLE " + style + " media=\"x\">a{}</Style>", {}},
        {"<style nonce=\"old\">a{}</style>", "<style " + style + " nonce=\"old\">a{}</style>", {}},
        {"<script src=\"https://x.invalid/a.js\"></script>",
         "<script " + script + " src=\"https://x.invalid/a.js\"></script>",
         {}},
        {"<script async src=http://x.invalid/a.js></script>",
         "<script " + script + " async src=http://x.invalid/a.js></script>",
         {}},
        {"<script src=\"/static/a.js\"></script>", "<script src=\"/static/a.js\"></script>", {}},
        {"<script src=\"//x.invalid/a.js\"></script>", "<script src=\"//x.invalid/a.js\"></script>", {}},
        {"<script>a()</script><script></script><script>b()</script>",
         "<script>a()</script><script></script><script>b()</script>",
         {"a()", "b()"}},
        {"<script type=\"module\">\n  go();\n</SCRIPT >",
         "<script type=\"module\">\n  go();\n</SCRIPT >",
         {"\n  go();\n"}},
        {"<!-- <script>x()</script><style></style> --><p>",
         "<!-- <script>x()</script><style></style> --><p>",
         {}},
        {"<script>if(a<b)w(\"<style>\")</script>",
         "<script>if(a<b)w(\"<style>\")</script>",
         {"if(a<b)w(\"<style>\")"}},
        {"<div title=\"<script>x()</script>\"></div>", "<div title=\"<script>x()</script>\"></div>", {}},
        {"<scripts>x</scripts><stylex>", "<scripts>x</scripts><stylex>", {}},
        {"<script>unterminated", "<script>unterminated", {"unterminated"}},
        {"a < b <", "a < b <", {}},
    };
    for (const Case& c : cases) {
        // Both halves of the result are checked for every input; the input is printed on failure
        // because the cases have no names.
        PreparedHtml prepared = prepare_html(c.html);
        EXPECT_EQ(prepared.html, c.expected_html) << c.html;
        EXPECT_EQ(prepared.inline_scripts, c.inline_scripts) << c.html;
    }
}

TEST(BuildPageTable, FolderWithoutIndexIsRefused) {
    TempSite site;
    site.write("features.html", "<p>x</p>");
    // Quality 1 keeps the test quick; these checks do not depend on how well the files compress.
    auto built = build_page_table(site.path(), 1);
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().find("has no index.html"), std::string::npos);
    // A folder that does not exist must come back as an error as well, not as an empty table.
    EXPECT_FALSE(build_page_table(site.path() / "absent", 1));
}

// Every key is found through the perfect hash, whatever the names, and no other key is.
TEST(BuildPageTable, PerfectHashFindsEveryKey) {
    TempSite site;
    site.write("index.html", "<p>index</p>");
    // Names with non-ASCII letters, a space, a quote and several folder levels show that keys are
    // handled as plain bytes.
    std::vector<std::string> names = {"sv/jämför.html", "a b.txt", "static/chunks/x\"y.js",
                                      "deep/er/still/f.css"};
    // Makes c0.js to c399.js, so c400.js below is a near miss that was never written.
    for (int i = 0; i < 400; ++i) names.push_back("static/chunks/c" + std::to_string(i) + ".js");
    for (const std::string& name : names) site.write(name, "/* " + name + " */");
    auto built = build_page_table(site.path(), 1);
    ASSERT_TRUE(built) << built.error();
    PageTable table = (*built)->table();
    // One more than names, for index.html, which is written separately. The test stops here if the
    // count is off.
    ASSERT_EQ(table.entries.size(), names.size() + 1);
    for (const std::string& name : names) {
        const PageEntry* entry = find_page(table, "/" + name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->key, "/" + name);
        // Serving the key must give back the bytes written, which also checks the entry's offset
        // and sizes in the blob.
        EXPECT_EQ(serve_page(table, "/" + name).body, "/* " + name + " */");
    }
    // Near misses: an empty key, the bare root, a key without its leading slash, the first unused
    // number and a longer name that starts with a real key.
    for (std::string absent : {"", "/", "index.html", "/static/chunks/c400.js", "/static/chunks/c1.js.map"}) {
        EXPECT_EQ(find_page(table, absent), nullptr) << absent;
    }
    // The 400 numbered scripts plus the one with a quote in its name; the .css, .txt and .html
    // files add none.
    EXPECT_EQ(table.script_hashes.size(), 401u);
}

// The generated source must describe the same table as the in-memory build of the same folder.
TEST(BuildPageTable, GeneratedTableMatchesFolder) {
    auto built = build_page_table(KIVO_FIXTURE_SITE_DIR);
    ASSERT_TRUE(built) << built.error();
    PageTable expected = (*built)->table();
    const PageTable& linked = embedded_page_table();
    // Must be fatal, because the loop indexes both tables with the same i.
    ASSERT_EQ(linked.entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        const PageEntry& a = linked.entries[i];
        const PageEntry& b = expected.entries[i];
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(std::tie(a.offset, a.compressed_size, a.size, a.first_inline_hash, a.inline_hash_count),
                  std::tie(b.offset, b.compressed_size, b.size, b.first_inline_hash, b.inline_hash_count))
            << b.key;
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole binary blob.
    EXPECT_TRUE(linked.blob == expected.blob);
    EXPECT_TRUE(std::equal(linked.script_hashes.begin(), linked.script_hashes.end(),
                           expected.script_hashes.begin(), expected.script_hashes.end()));
    EXPECT_TRUE(std::equal(linked.inline_hashes.begin(), linked.inline_hashes.end(),
                           expected.inline_hashes.begin(), expected.inline_hashes.end()));
}

// C++ has no zero-length arrays, so with no scripts the source must pass empty spans and leave out
// the hash array altogether.
TEST(PageTableSource, EmptyHashListsStillCompileAsSpans) {
    TempSite site;
    site.write("index.html", "<p>no scripts</p>");
    auto built = build_page_table(site.path(), 1);
    ASSERT_TRUE(built) << built.error();
    std::string source = page_table_source(**built, "site");
    EXPECT_NE(source.find("std::span<const std::string_view>{}, std::span<const std::string_view>{}"),
              std::string::npos);
    EXPECT_EQ(source.find("kScriptHashes"), std::string::npos);
}

}  // namespace
}  // namespace kivo
