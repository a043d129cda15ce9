#include "updater/updater.h"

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

}  // namespace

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
    if (response->status == 204) return std::optional<Update>();
    if (!is_success(response->status)) {
        return err(
            format_text("Update check request failed with status: {}", http_status_text(response->status)));
    }
    return read_update_manifest(response->body, config_.running_version, config_.target);
}

Result<std::string> Updater::download(const Update& update) const {
    HttpRequest request;
    request.url = update.url;
    request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent(config_)}};
    request.idle_limit = config_.download_idle_limit;
    request.follow_redirects = true;
    auto response = http_send(request);
    if (!response) return err(response.error().text);
    if (!is_success(response->status)) {
        return err(
            "`" + format_text("Download request failed with status: {}", http_status_text(response->status)) +
            "`");
    }
    return std::move(response->body);
}

Result<void> Updater::verify(std::string_view package, const Update& update) const {
    return verify_minisign(package, update.signature, key_);
}

}  // namespace kivo
