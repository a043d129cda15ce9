/*
 * Turns the endpoint's JSON answer into an Update, or into an empty optional when the version is
 * not newer. read_update_manifest checks the version, picks the object that holds the package
 * fields, checks those, and compares versions last. A faulty manifest is therefore reported even
 * when it offers nothing newer.
 */
#include "updater/manifest.h"

#include "common/json_reader.h"
#include "common/text.h"
#include "updater/version.h"

namespace kivo {
namespace {

// A member of another type counts as missing: a numeric url gets the same error as an absent one,
// and numeric notes are dropped without an error.
std::optional<std::string> text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An address the downloader can fetch: http or https with something after the scheme.
bool is_usable_url(std::string_view url) {
    // Eight characters cover the longer scheme, and substr accepts a shorter address. Only this
    // copy is lowered, so the address itself stays as written.
    std::string lower(url.substr(0, 8));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view scheme : {"http://", "https://"}) {
        if (lower.starts_with(scheme) && url.size() > scheme.size()) return true;
    }
    return false;
}

}  // namespace

Result<std::optional<Update>> read_update_manifest(std::string_view text, std::string_view running_version,
                                                   std::string_view target) {
    auto parsed = parse_json(text);
    if (!parsed) return err(format_text("the updater response is not valid JSON: {}", parsed.error()));
    const Json& manifest = *parsed;
    if (!manifest.is_object()) return err("the updater response is not a JSON object");

    Update update;
    auto version = text_member(manifest, "version");
    if (!version) return err("the `version` field was not set on the updater response");
    auto offered = parse_semver(*version);
    if (!offered)
        return err(format_text("the `version` field of the updater response is not a semantic version: {}",
                               *version));
    update.version = std::move(*version);
    update.notes = text_member(manifest, "notes");
    update.pub_date = text_member(manifest, "pub_date");

    // Once platforms is present, only the target's entry counts: a url at the top is no fallback
    // for one missing there.
    const Json* source = &manifest;
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        if (!platforms->is_object())
            return err("the `platforms` field of the updater response is not an object");
        auto entry = platforms->find(std::string(target));
        if (entry == platforms->end() || !entry->is_object())
            return err(format_text("the updater response has no `platforms` entry for {}", target));
        source = &*entry;
    }
    auto url = text_member(*source, "url");
    if (!url || !is_usable_url(*url)) return err("the `url` field was not set on the updater response");
    auto signature = text_member(*source, "signature");
    if (!signature || signature->empty())
        return err("the `signature` field was not set on the updater response");
    update.url = std::move(*url);
    update.signature = std::move(*signature);

    auto running = parse_semver(running_version);
    // An equal or older version is a success without an update, not an error; so is a running
    // version that cannot be parsed.
    if (!running || compare_semver(*offered, *running) <= 0) return std::optional<Update>();
    return std::optional<Update>(std::move(update));
}

}  // namespace kivo
