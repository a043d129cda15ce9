/*
 * Pins the text of the shared content-security policy and the places where a response's own nonces
 * and hashes go. The base text is compared as a whole, origin cutting runs over a small table of
 * URLs, and the assembled policy is searched for complete directives. The maker's API origin is
 * read from the code under test, because it follows a build option.
 */
#include "pages/policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace {

TEST(Policy, BaseTextHasSevenDirectivesInOrder) {
    std::string api(maker_api_origin());
    EXPECT_EQ(
        base_policy(),
        "default-src 'self'; "
        "connect-src 'self' ipc://localhost http://localhost:* ws://localhost:* wss://localhost:* "
        "https://api.anthropic.com " +
            api +
            " https://wttr.in https://fonts.googleapis.com "
            "https://fonts.gstatic.com https://api.fontshare.com; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com https://api.fontshare.com; "
            "font-src 'self' https://fonts.gstatic.com https://api.fontshare.com https://cdn.fontshare.com; "
            "img-src 'self' data: blob:; "
            "script-src 'self' 'unsafe-inline'; "
            "media-src 'self' blob:");
}

TEST(Policy, MakerApiOriginIsBareOrigin) {
    // The origin must be a prefix of the base, and cutting it a second time must change nothing.
    EXPECT_TRUE(maker_api_base().starts_with(maker_api_origin()));
    EXPECT_EQ(origin_of(maker_api_origin()), maker_api_origin());
    struct Case {
        std::string_view url;
        std::string_view origin;
    };
    for (const Case& c : std::vector<Case>{
             {"https://api.kivo.invalid", "https://api.kivo.invalid"},
             {"https://api.kivo.invalid/", "https://api.kivo.invalid"},
             {"https://kivo.invalid/service/v1", "https://kivo.invalid"},
             {"http://localhost:8080?x=1", "http://localhost:8080"},
             {"https://h.invalid#frag", "https://h.invalid"},
         }) {
        EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
    }
}

TEST(Policy, AdditionsGoToTheirDirectivesInOrder) {
    std::vector<std::string> script_nonces = {"11", "22"};
    std::vector<std::string> style_nonces = {"33"};
    std::vector<std::string_view> script_hashes = {"'sha256-A'", "'sha256-B'"};
    std::vector<std::string_view> page_hashes = {"'sha256-P'"};
    std::string policy = assemble_policy(script_nonces, style_nonces, script_hashes, page_hashes);
    // The searched text runs from the "; " before the directive into the next one, so a misplaced
    // nonce or an extra source fails.
    EXPECT_NE(policy.find(
                  "; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com https://api.fontshare.com "
                  "'nonce-33'; font-src"),
              std::string::npos)
        << policy;
    EXPECT_NE(policy.find("; script-src 'self' 'unsafe-inline' 'nonce-11' 'nonce-22' 'sha256-A' 'sha256-B' "
                          "'sha256-P'; media-src 'self' blob:"),
              std::string::npos)
        << policy;

    EXPECT_EQ(assemble_policy({}, {}, {}, {}), base_policy());
}

}  // namespace
}  // namespace kivo
