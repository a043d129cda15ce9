#include "pages/embed.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <limits>

#include "common/file.h"
#include "common/text.h"
#include "pages/ascii.h"

namespace kivo {

namespace {

std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (starts_with_ascii_ci(text, at, needle)) return at;
    }
    return std::string_view::npos;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct StartTag {
    std::string name;      // lower case
    std::size_t name_end;  // just after the name
    std::size_t end;       // just after ">"; npos when the tag never closes
    bool has_src = false;
    std::string_view src;
};

// Reads the start tag at html[at] == '<' followed by a letter, attribute values quoted or not.
StartTag read_start_tag(std::string_view html, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') {
        tag.name += lower_ascii(html[i]);
        ++i;
    }
    tag.name_end = i;
    tag.end = std::string_view::npos;
    while (i < html.size()) {
        char c = html[i];
        if (is_space(c) || c == '/') {
            ++i;
            continue;
        }
        if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
        std::size_t name_start = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            ++i;
        std::string_view attribute = html.substr(name_start, i - name_start);
        while (i < html.size() && is_space(html[i])) ++i;
        std::string_view value;
        bool has_value = false;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) ++i;
            has_value = true;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i];
                std::size_t close = html.find(quote, i + 1);
                if (close == std::string_view::npos) return tag;
                value = html.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                std::size_t start = i;
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
                value = html.substr(start, i - start);
            }
        }
        if (!tag.has_src && equals_ascii_ci(attribute, "src")) {
            tag.has_src = true;
            tag.src = has_value ? value : std::string_view();
        }
    }
    return tag;
}

Result<std::string> brotli_compress(std::string_view bytes, int quality) {
    std::size_t capacity = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64);
    std::string out(capacity, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return err("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

// Hash-and-displace: keys are spread over buckets, and each bucket, largest first, gets the
// first seed that puts all its keys into free slots. One slot per key.
Result<void> make_perfect_hash(const std::vector<std::string>& keys, std::vector<std::uint32_t>& seeds,
                               std::vector<std::uint32_t>& slots) {
    constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint32_t kMaxTries = 1u << 24;
    std::size_t count = keys.size();
    std::size_t bucket_count = count / 3 + 1;
    std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
    for (std::uint32_t i = 0; i < count; ++i) buckets[page_key_hash(keys[i], 0) % bucket_count].push_back(i);
    std::vector<std::uint32_t> order(bucket_count);
    for (std::uint32_t b = 0; b < bucket_count; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

    seeds.assign(bucket_count, 0);
    slots.assign(count, kFree);
    std::vector<std::uint32_t> taken;
    for (std::uint32_t b : order) {
        const std::vector<std::uint32_t>& bucket = buckets[b];
        if (bucket.empty()) break;
        bool placed = false;
        for (std::uint32_t seed = 1; seed < kMaxTries && !placed; ++seed) {
            taken.clear();
            placed = true;
            for (std::uint32_t key : bucket) {
                std::uint32_t slot = page_key_hash(keys[key], seed) % count;
                if (slots[slot] != kFree || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
                    placed = false;
                    break;
                }
                taken.push_back(slot);
            }
            if (placed) {
                seeds[b] = seed;
                for (std::size_t k = 0; k < bucket.size(); ++k) slots[taken[k]] = bucket[k];
            }
        }
        if (!placed) return err("no perfect hash found for the page table");
    }
    return {};
}

// A C++ string literal for any bytes; three-digit octal escapes cannot swallow a following digit.
void append_literal(std::string& out, std::string_view bytes) {
    out += '"';
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    out += '"';
}

}  // namespace

std::string csp_sha256(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

PreparedHtml prepare_html(std::string_view html) {
    PreparedHtml prepared;
    std::string& out = prepared.html;
    out.reserve(html.size() + 64);
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            std::size_t close = html.find("-->", i + 4);
            if (close == std::string_view::npos) break;
            i = close + 3;
            continue;
        }
        if (i + 1 >= html.size() || !is_alpha(html[i + 1])) {
            ++i;
            continue;
        }
        StartTag tag = read_start_tag(html, i);
        if (tag.end == std::string_view::npos) break;
        bool is_script = tag.name == "script";
        if (!is_script && tag.name != "style") {
            i = tag.end;
            continue;
        }
        std::size_t close = find_ci(html, is_script ? "</script" : "</style", tag.end);
        std::size_t text_end = close == std::string_view::npos ? html.size() : close;
        std::string_view placeholder;
        if (!is_script) {
            placeholder = kStyleNoncePlaceholder;
        } else if (tag.has_src && tag.src.starts_with("http")) {
            placeholder = kScriptNoncePlaceholder;
        }
        if (!placeholder.empty()) {
            out.append(html, copied, tag.name_end - copied);
            out += " nonce=\"";
            out += placeholder;
            out += '"';
            copied = tag.name_end;
        }
        if (is_script && !tag.has_src && text_end > tag.end) {
            prepared.inline_scripts.emplace_back(html.substr(tag.end, text_end - tag.end));
        }
        i = text_end;
    }
    out.append(html, copied);
    return prepared;
}

Result<std::unique_ptr<BuiltPageTable>> build_page_table(const std::filesystem::path& site, int quality) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(site, ec)) return err(format_text("{} is not a folder", site.string()));

    std::vector<std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(site, ec);
    if (ec) return err(format_text("cannot read {}: {}", site.string(), ec.message()));
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return err(format_text("cannot read {}: {}", site.string(), ec.message()));
        if (!it->is_regular_file(ec)) continue;
        files.emplace_back("/" + it->path().lexically_relative(site).generic_string(), it->path());
    }
    if (ec) return err(format_text("cannot read {}: {}", site.string(), ec.message()));
    std::sort(files.begin(), files.end());
    if (!std::any_of(files.begin(), files.end(), [](const auto& f) { return f.first == "/index.html"; })) {
        return err(format_text("{} has no index.html", site.string()));
    }

    auto built = std::make_unique<BuiltPageTable>();
    for (const auto& [key, path] : files) {
        Result<std::string> bytes = read_file_bytes(path);
        if (!bytes) return err(format_text("cannot read {}: {}", path.string(), bytes.error()));
        std::string content = std::move(bytes).value();
        PageEntry entry{};
        entry.first_inline_hash = static_cast<std::uint32_t>(built->inline_hash_texts.size());
        if (is_html_key(key)) {
            PreparedHtml prepared = prepare_html(content);
            content = std::move(prepared.html);
            for (const std::string& script : prepared.inline_scripts) {
                built->inline_hash_texts.push_back(csp_sha256(script));
            }
            entry.inline_hash_count =
                static_cast<std::uint32_t>(built->inline_hash_texts.size()) - entry.first_inline_hash;
        } else if (is_script_key(key)) {
            built->script_hash_texts.push_back(csp_sha256(content));
        }
        Result<std::string> compressed = brotli_compress(content, quality);
        if (!compressed) return err(format_text("{}: {}", key, compressed.error()));
        constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
        if (content.size() > kLimit || built->blob.size() + compressed->size() > kLimit) {
            return err("the page table is larger than 4 GiB");
        }
        entry.offset = static_cast<std::uint32_t>(built->blob.size());
        entry.compressed_size = static_cast<std::uint32_t>(compressed->size());
        entry.size = static_cast<std::uint32_t>(content.size());
        built->blob += *compressed;
        built->keys.push_back(key);
        built->entries.push_back(entry);
    }
    for (std::size_t i = 0; i < built->entries.size(); ++i) built->entries[i].key = built->keys[i];
    for (const std::string& hash : built->script_hash_texts) built->script_hashes.push_back(hash);
    for (const std::string& hash : built->inline_hash_texts) built->inline_hashes.push_back(hash);
    if (Result<void> hashed = make_perfect_hash(built->keys, built->seeds, built->slots); !hashed) {
        return err(hashed.error());
    }
    return built;
}

std::string page_table_source(const BuiltPageTable& built, std::string_view site_label) {
    constexpr std::size_t kChunk = 64;
    std::string out;
    out.reserve(built.blob.size() * 4 + 256 * built.entries.size() + 4096);
    out += "// Generated by kivo_embed_pages from " + std::string(site_label) + "; do not edit.\n";
    out +=
        "#include <cstdint>\n#include <span>\n#include <string_view>\n\n#include \"pages/page_table.h\"\n\n";
    out += "namespace kivo {\n\nnamespace {\n\n";

    out += "constexpr char kBlob[] =\n";
    for (std::size_t at = 0; at < built.blob.size(); at += kChunk) {
        out += "    ";
        append_literal(out, std::string_view(built.blob).substr(at, kChunk));
        out += '\n';
    }
    if (built.blob.empty()) out += "    \"\"\n";
    out += ";\n\n";

    out += "constexpr PageEntry kEntries[] = {\n";
    for (const PageEntry& entry : built.entries) {
        out += "    {";
        append_literal(out, entry.key);
        out += format_text(", {}, {}, {}, {}, {}},\n", entry.offset, entry.compressed_size, entry.size,
                           entry.first_inline_hash, entry.inline_hash_count);
    }
    out += "};\n\n";

    auto numbers = [&](std::string_view name, const std::vector<std::uint32_t>& values) {
        out += format_text("constexpr std::uint32_t {}[] = {", name);
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += i % 16 == 0 ? "\n    " : " ";
            out += std::to_string(values[i]) + ",";
        }
        out += "\n};\n\n";
    };
    numbers("kSeeds", built.seeds);
    numbers("kSlots", built.slots);

    // A zero-length array is not C++: an empty list becomes an empty span instead.
    auto texts = [&](std::string_view name, const std::vector<std::string_view>& values) -> std::string {
        if (values.empty()) return "std::span<const std::string_view>{}";
        out += format_text("constexpr std::string_view {}[] = {\n", name);
        for (std::string_view value : values) {
            out += "    ";
            append_literal(out, value);
            out += ",\n";
        }
        out += "};\n\n";
        return std::string(name);
    };
    std::string script_hashes = texts("kScriptHashes", built.script_hashes);
    std::string inline_hashes = texts("kInlineHashes", built.inline_hashes);

    out +=
        "constexpr PageTable kTable{kEntries, kSeeds, kSlots, std::string_view(kBlob, sizeof kBlob - 1),\n";
    out += "                           " + script_hashes + ", " + inline_hashes + "};\n\n";
    out +=
        "}  // namespace\n\nconst PageTable& embedded_page_table() { return kTable; }\n\n}  // namespace "
        "kivo\n";
    return out;
}

}  // namespace kivo
