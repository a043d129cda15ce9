/*
 * Finds pages by a two-step hash: the key's hash with seed 0 picks a bucket, and that bucket's
 * seed then picks the slot holding the entry's index. The functions only read the table's views
 * and allocate nothing. Changing the hash invalidates the seeds and slots of tables already
 * generated.
 */
#include "pages/page_table.h"

namespace kivo {

std::uint32_t page_key_hash(std::string_view key, std::uint32_t seed) {
    std::uint32_t h = 2166136261u ^ (seed * 0x9e3779b9u);
    for (unsigned char c : key) {
        h ^= c;
        h *= 16777619u;
    }
    // Finaliser so that nearby seeds give unrelated slots.
    h ^= seed;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

const PageEntry* find_page(const PageTable& table, std::string_view key) {
    if (table.entries.empty() || table.seeds.empty() || table.slots.empty()) return nullptr;
    std::uint32_t seed = table.seeds[page_key_hash(key, 0) % table.seeds.size()];
    std::uint32_t index = table.slots[page_key_hash(key, seed) % table.slots.size()];
    if (index >= table.entries.size()) return nullptr;
    const PageEntry& entry = table.entries[index];
    // An absent key also lands on some slot, so only this comparison rejects it.
    return entry.key == key ? &entry : nullptr;
}

std::span<const std::string_view> inline_hashes_of(const PageTable& table, const PageEntry& entry) {
    // Subtracting avoids a wrapped 32-bit sum: with 10 hashes, first 8 and count 3, 3 > 2 gives an
    // empty span.
    if (entry.first_inline_hash > table.inline_hashes.size() ||
        entry.inline_hash_count > table.inline_hashes.size() - entry.first_inline_hash) {
        return {};
    }
    return table.inline_hashes.subspan(entry.first_inline_hash, entry.inline_hash_count);
}

PageTableSizes page_table_sizes(const PageTable& table) {
    PageTableSizes sizes;
    for (const PageEntry& entry : table.entries) {
        sizes.compressed += entry.compressed_size;
        sizes.raw += entry.size;
    }
    return sizes;
}

}  // namespace kivo
