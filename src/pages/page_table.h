#pragma once
// The embedded page table: every file of the front end's static export as one Brotli stream,
// found through a perfect hash made at build time, with the script hashes the pages' policy
// lists. kivo_embed_pages generates one as C++ source; a program links exactly one table
// library, which defines embedded_page_table().

#include <cstdint>
#include <span>
#include <string_view>

namespace kivo {

// The build marks these attributes in the HTML; every request replaces each occurrence by a
// fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__KIVO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__KIVO_STYLE_NONCE__";

struct PageEntry {
    std::string_view key;  // path below the export folder with a leading "/"
    std::uint32_t offset;  // of the Brotli stream in PageTable::blob
    std::uint32_t compressed_size;
    std::uint32_t size;               // once decompressed
    std::uint32_t first_inline_hash;  // into PageTable::inline_hashes
    std::uint32_t inline_hash_count;  // hashes of the page's own inline scripts
};

struct PageTable {
    std::span<const PageEntry> entries;               // sorted by key
    std::span<const std::uint32_t> seeds;             // one per bucket of the perfect hash
    std::span<const std::uint32_t> slots;             // slot -> index into entries
    std::string_view blob;                            // all Brotli streams
    std::span<const std::string_view> script_hashes;  // one "'sha256-...'" per script file
    std::span<const std::string_view> inline_hashes;  // every page's inline hashes, page after page
};

// The table linked into this program (from a table library).
const PageTable& embedded_page_table();

// The hash both the generator and the lookup use; bucket = hash(key, 0), slot = hash(key, seed).
std::uint32_t page_key_hash(std::string_view key, std::uint32_t seed);

// The entry with exactly this key, or nullptr; constant time.
const PageEntry* find_page(const PageTable& table, std::string_view key);

std::span<const std::string_view> inline_hashes_of(const PageTable& table, const PageEntry& entry);

// Sum of the entries' compressed and decompressed sizes.
struct PageTableSizes {
    std::uint64_t compressed = 0;
    std::uint64_t raw = 0;
};
PageTableSizes page_table_sizes(const PageTable& table);

}  // namespace kivo
