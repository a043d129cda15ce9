#pragma once
// The updater: asks the configured endpoint for its manifest, downloads the offered package and
// verifies it against the configured minisign key. It installs nothing itself (install.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace kivo {

// The manifest request as a whole; the download only while bytes keep coming, as a package
// may be large and the line slow.
inline constexpr std::chrono::milliseconds kManifestTimeLimit{30000};
inline constexpr std::chrono::milliseconds kDownloadIdleLimit{60000};
// The largest package taken: a bigger one is refused by its Content-Length before its body is
// read, or stopped at this size when it declares none.
inline constexpr std::uint64_t kDownloadLimit = std::uint64_t{512} << 20;

struct UpdaterConfig {
    std::string endpoint;  // the manifest's address
    std::string pubkey;    // base64 of the minisign public-key file; empty: none configured
    std::string running_version;
    std::string target;  // this build's key in the manifest's `platforms`
    std::chrono::milliseconds manifest_limit = kManifestTimeLimit;
    std::chrono::milliseconds download_idle_limit = kDownloadIdleLimit;
    std::uint64_t download_limit = kDownloadLimit;
};

// The manifest key of the platform this program was built for ("linux-x86_64").
std::string_view updater_target();

// The endpoint and key this program was built with (the KIVO_UPDATE_ENDPOINT and
// KIVO_UPDATE_PUBKEY build options), the running version and this build's target.
UpdaterConfig built_updater_config();

class Updater {
  public:
    // The offered update, nullopt when none is offered (status 204, or a version that is not
    // newer than the running one), or the error text.
    Result<std::optional<Update>> check() const;

    // Writes the package to `fd` as it arrives and answers its length; nothing of it is held in
    // memory. A status outside 200 to 299 fails with
    // "`Download request failed with status: 404 Not Found`" (backquotes included); a package
    // larger than the limit fails with "the update package is larger than 512 MiB".
    Result<std::uint64_t> download(const Update& update, int fd) const;

    // Checks the package against the update's signature and the configured key, and that the
    // signature's trusted comment names the update's version and this build's target
    // ("version:0.6.0 target:linux-x86_64"), so that a signed older build cannot be offered as
    // a newer one.
    Result<void> verify(std::string_view package, const Update& update) const;
    // The same for the package in the file `fd`, mapped rather than read into memory.
    Result<void> verify_file(int fd, const Update& update) const;

  private:
    friend Result<Updater> get_updater(const UpdaterConfig& config);
    Updater(UpdaterConfig config, MinisignPublicKey key) : config_(std::move(config)), key_(key) {}

    UpdaterConfig config_;
    MinisignPublicKey key_;
};

// The updater for the configuration; fails when the endpoint or the key is missing or the key
// cannot be read.
Result<Updater> get_updater(const UpdaterConfig& config);

}  // namespace kivo
