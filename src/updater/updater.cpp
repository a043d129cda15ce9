/*
 * Fetches an update over HTTP and decides whether its package may be accepted. get_updater
 * validates the configuration and builds the Updater; check turns the endpoint's answer into an
 * optional Update, whose url then drives download and whose signature and version drive verify.
 * download does no signature check, so its bytes count for nothing until verify or verify_file has
 * succeeded on them. The methods are const and keep nothing between calls: the Update and the file
 * descriptor carry all progress.
 */
#include "updater/updater.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>

#include "common/file.h"
#include "common/http.h"
#include "common/text.h"
#include "updater/version.h"

namespace kivo {
namespace {

std::string user_agent(const UpdaterConfig& config) {
    return "kivo-updater/" + config.running_version;
}

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// Whole mebibytes are shortened, anything else is given exactly: 536870912 becomes "512 MiB",
// 1048577 stays "1048577 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return bytes % kMiB == 0 ? format_text("{} MiB", bytes / kMiB) : format_text("{} bytes", bytes);
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be digits: "12abc" stops early at end and is refused, as are an empty
    // text and a number too large for 64 bits.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// The value of `key:` among the blank-separated words of a trusted comment.
std::optional<std::string_view> comment_word(std::string_view comment, std::string_view key) {
    std::size_t at = 0;
    while (at < comment.size()) {
        // Without a further blank, find_first_of gives npos, which min cuts to the comment's end.
        // In "version:0.6.0 target:linux-x86_64" the first word ends at 13 and the next starts at
        // 14.
        const std::size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
        std::string_view word = comment.substr(at, end - at);
        // A key with nothing after its colon does not match, and the first match wins. The result
        // is a view into the comment, which must outlive it.
        if (word.size() > key.size() + 1 && word.starts_with(key) && word[key.size()] == ':')
            return word.substr(key.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

// The trusted comment binds the package to one version and target: without that, any build
// ever signed could be offered under a newer version number.
Result<void> check_signed_release(std::string_view comment, const Update& update, std::string_view target) {
    auto version = comment_word(comment, "version");
    auto signed_target = comment_word(comment, "target");
    if (!version || !signed_target) return err("the update package does not name its version and target");
    if (*version != update.version || *signed_target != target) {
        return err(format_text("the update package is signed for version {} ({}), not {} ({})", *version,
                               *signed_target, update.version, target));
    }
    return {};
}

}  // namespace

// The only way to obtain an Updater, as its constructor is private. Parsing the version and key
// here reports a bad configuration before any request is sent.
Result<Updater> get_updater(const UpdaterConfig& config) {
    if (config.endpoint.empty()) return err("no update endpoint is configured in this build");
    if (config.pubkey.empty())
        return err(
            "no update verification key is configured in this build (build option KIVO_UPDATE_PUBKEY)");
    if (!parse_semver(config.running_version))
        return err(format_text("the running version is not a semantic version: {}", config.running_version));
    auto key = read_minisign_public_key(config.pubkey);
    if (!key) return err(key.error());
    return Updater(config, *key);
}

Result<std::optional<Update>> Updater::check() const {
    HttpRequest request;
    request.url = config_.endpoint;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", user_agent(config_)}};
    request.total_limit = config_.manifest_limit;
    request.follow_redirects = true;
    auto response = http_send(request);
    if (!response) return err(response.error().text);
    // 204 also passes is_success, so it must be handled first, or its empty body would go to the
    // manifest reader.
    if (response->status == 204) return std::optional<Update>();
    if (!is_success(response->status)) {
        return err(
            format_text("Update check request failed with status: {}", http_status_text(response->status)));
    }
    return read_update_manifest(response->body, config_.running_version, config_.target);
}

// On failure the bytes already written stay in fd; discarding them is left to the caller.
Result<std::uint64_t> Updater::download(const Update& update, int fd) const {
    HttpRequest request;
    request.url = update.url;
    request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent(config_)}};
    request.idle_limit = config_.download_idle_limit;
    request.follow_redirects = true;
    const std::uint64_t limit = config_.download_limit;
    const std::string too_large = "the update package is larger than " + size_text(limit);
    std::uint64_t written = 0;
    std::optional<std::string> stopped_because;
    auto on_head = [&](const HttpResponse& head) {
        if (!is_success(head.status)) return false;
        if (auto declared = head.header("Content-Length")) {
            // A missing or unreadable length is let through here, because on_chunk counts the real
            // bytes anyway.
            if (auto length = parse_length(*declared); length && *length > limit) {
                stopped_because = too_large;
                return false;
            }
        }
        return true;
    };
    auto on_chunk = [&](std::string_view chunk) {
        // written never exceeds limit, so the subtraction cannot wrap. With limit 10 and written
        // 8, a chunk of 2 is taken and one of 3 is refused whole, before any of it is written.
        if (chunk.size() > limit - written) {
            stopped_because = too_large;
            return false;
        }
        if (auto wrote = write_all(fd, chunk); !wrote) {
            stopped_because = "Cannot install the update: writing the downloaded package: " + wrote.error();
            return false;
        }
        written += chunk.size();
        return true;
    };
    auto response = http_send_streamed(request, on_chunk, on_head);
    if (!response) return err(response.error().text);
    // The status comes before stopped_because: on_head turns down a failed status without setting
    // a reason, so this test is what reports it.
    if (!is_success(response->status)) {
        return err(
            "`" + format_text("Download request failed with status: {}", http_status_text(response->status)) +
            "`");
    }
    if (stopped_because) return err(*stopped_because);
    return written;
}

Result<void> Updater::verify(std::string_view package, const Update& update) const {
    // The trusted comment is read only once the signature has verified, since its words decide the
    // version and target check.
    auto comment = verify_minisign(package, update.signature, key_);
    if (!comment) return err(comment.error());
    return check_signed_release(*comment, update, config_.target);
}

Result<void> Updater::verify_file(int fd, const Update& update) const {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return err(format_text("Cannot read the downloaded package: {}", os_error_text(errno)));
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file is verified as an empty view.
    if (size == 0) return verify(std::string_view(), update);
    // The mapping starts at offset 0 whatever the file position, so fd needs no rewind after
    // download, but it must be open for reading.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return err(format_text("Cannot read the downloaded package: {}", os_error_text(errno)));
    auto verified = verify(std::string_view(static_cast<const char*>(mapped), size), update);
    ::munmap(mapped, size);
    return verified;
}

}  // namespace kivo
