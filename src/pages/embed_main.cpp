// kivo_embed_pages SITE_DIR OUTPUT_CPP: compiles an export folder into the page table source.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/file.h"
#include "common/text.h"
#include "pages/embed.h"

namespace {

// Returns 1 so that main can report an error and set the exit status in a single return.
int fail(const std::string& text) {
    std::fprintf(stderr, "kivo_embed_pages: %s\n", text.c_str());
    return 1;
}

// Written beside the target and renamed, so an interrupted build never leaves half a table.
kivo::Result<void> write_whole(const std::filesystem::path& target, const std::string& text) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return kivo::err(kivo::format_text("{}: {}", temporary.string(), kivo::os_error_text(errno)));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is copied before fclose runs, since that call may overwrite the reason the write
    // failed.
    int saved = errno;
    // fclose flushes buffered bytes, so a full disk may only show up here. Testing written keeps
    // the first error when both calls fail.
    if (std::fclose(file) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written)
        return kivo::err(kivo::format_text("{}: {}", temporary.string(), kivo::os_error_text(saved)));
    std::error_code ec;
    // The temporary sits in the target's own folder, so the rename stays on one file system and
    // needs no copy.
    std::filesystem::rename(temporary, target, ec);
    if (ec) return kivo::err(kivo::format_text("{}: {}", target.string(), ec.message()));
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so two arguments make 3.
    if (argc != 3) return fail("usage: kivo_embed_pages SITE_DIR OUTPUT_CPP");
    std::filesystem::path site = argv[1];
    auto built = kivo::build_page_table(site);
    if (!built) return fail(built.error());
    // A reference into the object built owns, so built must outlive every use of table below.
    const kivo::BuiltPageTable& table = **built;
    if (auto written = write_whole(argv[2], kivo::page_table_source(table, site.string())); !written) {
        return fail(written.error());
    }
    kivo::PageTableSizes sizes = kivo::page_table_sizes(table.table());
    std::printf("page table %s: %zu files (%zu scripts), %llu bytes compressed, %llu bytes raw\n",
                site.string().c_str(), table.entries.size(), table.script_hashes.size(),
                static_cast<unsigned long long>(sizes.compressed),
                static_cast<unsigned long long>(sizes.raw));
    return 0;
}
