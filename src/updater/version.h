#pragma once
// Semantic versions (MAJOR.MINOR.PATCH, an optional pre-release after "-", optional build
// metadata after "+") and their precedence, for telling whether an offered version is newer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // The dot-separated pre-release identifiers; empty for a release.
    std::vector<std::string> pre;
};

// The version, or nullopt when the text is not a semantic version (no leading "v", no leading
// zeros in numbers, no empty identifiers).
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` comes before, with or after `b`; build metadata is ignored
// and a pre-release comes before its release.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kivo
