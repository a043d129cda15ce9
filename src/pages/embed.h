#pragma once
// Build side of the page table: reads an export folder, marks the nonce attributes, hashes the
// scripts, compresses every file and writes the table as C++ source (kivo_embed_pages). The
// same in-memory table serves tests directly.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "pages/page_table.h"

namespace kivo {

// "'sha256-" + base64 of the SHA-256 digest of the bytes + "'".
std::string csp_sha256(std::string_view bytes);

struct PreparedHtml {
    std::string html;                         // with the nonce placeholders added
    std::vector<std::string> inline_scripts;  // text of each non-empty script without src, in order
};

// Gives every <style> and every <script> whose src begins with "http" a nonce attribute holding
// the placeholder (placed first, so it wins over one the page already had), and collects the
// inline scripts. Comments are skipped; script and style contents are raw text.
PreparedHtml prepare_html(std::string_view html);

// An owned table; table() views it, so it stays where it was built.
struct BuiltPageTable {
    BuiltPageTable() = default;
    BuiltPageTable(const BuiltPageTable&) = delete;
    BuiltPageTable& operator=(const BuiltPageTable&) = delete;

    std::vector<std::string> keys;
    std::vector<std::string> script_hash_texts;
    std::vector<std::string> inline_hash_texts;
    std::vector<PageEntry> entries;
    std::vector<std::uint32_t> seeds;
    std::vector<std::uint32_t> slots;
    std::string blob;
    std::vector<std::string_view> script_hashes;
    std::vector<std::string_view> inline_hashes;

    PageTable table() const { return {entries, seeds, slots, blob, script_hashes, inline_hashes}; }
};

// Every regular file below the folder, keyed "/" + its relative path. Fails when the folder
// has no index.html (every unknown path falls back to it) or a file cannot be read.
Result<std::unique_ptr<BuiltPageTable>> build_page_table(const std::filesystem::path& site, int quality = 11);

// C++ source defining kivo::embedded_page_table() with this table.
std::string page_table_source(const BuiltPageTable& built, std::string_view site_label);

}  // namespace kivo
