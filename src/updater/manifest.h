#pragma once
// The update manifest the endpoint serves: {version, notes?, pub_date?, and either platforms
// {target: {url, signature}} or url and signature at the top}.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kivo {

// An update offered by the manifest.
struct Update {
    std::string version;    // as the manifest writes it
    std::string url;        // the package
    std::string signature;  // base64 of the package's minisign signature file
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
};

// Reads the manifest text: the update when its version is newer than `running_version`, nullopt
// when it is not, or the manifest's fault. Entries of `platforms` other than `target` are not
// read.
Result<std::optional<Update>> read_update_manifest(std::string_view text, std::string_view running_version,
                                                   std::string_view target);

}  // namespace kivo
