/*
 * Checks read_update_manifest on manifests built in memory, with 0.5.1 as the running version and
 * linux-x86_64 as the target throughout. The tests cover which versions are offered, that both
 * layouts give the same Update, and the exact fault texts. Results have two levels: the outer one
 * tells whether the manifest could be read, the inner optional whether it offers an update.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include "common/json.h"

namespace kivo {
namespace {

constexpr const char* kUrl = "https://downloads.example.invalid/kivo_desk-0.6.0";

// Puts entry under the tested target, beside a Windows entry that is complete in itself. A reader
// that took the wrong entry would return the wrong address, or find no fault where entry lacks a
// field.
Json with_platforms(Json entry) {
    return Json{{"version", "0.6.0"},
                {"platforms",
                 {{"windows-x86_64", {{"url", "https://x.invalid/a.msi"}, {"signature", "c2ln"}}},
                  {"linux-x86_64", std::move(entry)}}}};
}

TEST(UpdaterManifest, OffersOnlyNewerVersions) {
    struct Case {
        std::string version;
        bool offered;
    };
    // 0.5.10 needs the whole number 10 compared, not its first digit, and 0.4.99 needs the minor
    // number to outrank the patch number. 0.5.1-rc.1 comes before 0.5.1, while 0.5.2-rc.1 already
    // comes after it. Build metadata does not count, so 0.5.1+build.2 is equal and not offered.
    const Case cases[] = {{"0.6.0", true},         {"0.5.2", true},       {"0.5.10", true},
                          {"1.0.0", true},         {"0.5.1", false},      {"0.5.0", false},
                          {"0.4.99", false},       {"0.5.1-rc.1", false}, {"0.5.2-rc.1", true},
                          {"0.5.1+build.2", false}};
    for (const auto& c : cases) {
        Json m = {{"version", c.version}, {"url", kUrl}, {"signature", "c2ln"}};
        auto read = read_update_manifest(write_json(m), "0.5.1", "linux-x86_64");
        // A version that is not offered must still read as a success, so an error fails the test
        // even where offered is false.
        ASSERT_TRUE(read) << c.version << ": " << read.error();
        EXPECT_EQ(read->has_value(), c.offered) << c.version;
        if (*read) {
            EXPECT_EQ((*read)->version, c.version);
        }
    }
}

TEST(UpdaterManifest, ReadsBothLayouts) {
    Json top = {{"version", "0.6.0"},
                {"notes", "Faster start"},
                {"pub_date", "2026-03-01T12:00:00Z"},
                {"url", kUrl},
                {"signature", "c2lnbmF0dXJl"}};
    // Holds the same values as top, but url and signature sit in the target's entry. Notes and
    // date stay at the top level, where the reader looks for them in both layouts.
    Json keyed = with_platforms({{"url", kUrl}, {"signature", "c2lnbmF0dXJl"}});
    keyed["notes"] = "Faster start";
    keyed["pub_date"] = "2026-03-01T12:00:00Z";
    // A keyed layout wins over stray top-level fields.
    keyed["url"] = "https://elsewhere.invalid/x";
    for (const Json& m : {top, keyed}) {
        auto read = read_update_manifest(write_json(m), "0.5.1", "linux-x86_64");
        ASSERT_TRUE(read) << read.error();
        // Asserted before the double dereference below, which would be undefined on an empty
        // optional.
        ASSERT_TRUE(*read);
        const Update& u = **read;
        EXPECT_EQ(u.version, "0.6.0");
        EXPECT_EQ(u.url, kUrl);
        EXPECT_EQ(u.signature, "c2lnbmF0dXJl");
        EXPECT_EQ(u.notes, "Faster start");
        EXPECT_EQ(u.pub_date, "2026-03-01T12:00:00Z");
    }
    // Notes and date are optional.
    auto bare = read_update_manifest(R"({"version":"0.6.0","url":"http://127.0.0.1:1/p","signature":"s"})",
                                     "0.5.1", "linux-x86_64");
    // The one-letter signature is accepted here because the reader asks only for a non-empty text
    // and does not decode it.
    ASSERT_TRUE(bare && *bare);
    EXPECT_EQ((*bare)->notes, std::nullopt);
}

TEST(UpdaterManifest, FaultsAreNamed) {
    // Missing, empty, wrongly typed and unusable values share one message per field, so these two
    // texts serve many rows.
    const std::string no_url = "the `url` field was not set on the updater response";
    const std::string no_signature = "the `signature` field was not set on the updater response";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    auto text = [](const Json& j) { return write_json(j); };
    // The reader stops at the first fault, in the order version, platforms, url, signature. A row
    // for a later field therefore has to get the earlier ones right, or it would see another
    // message.
    const Case cases[] = {
        {"no url", text({{"version", "0.6.0"}, {"signature", "c2ln"}}), no_url},
        {"empty url", text({{"version", "0.6.0"}, {"url", ""}, {"signature", "c2ln"}}), no_url},
        {"url not a text", text({{"version", "0.6.0"}, {"url", 1}, {"signature", "c2ln"}}), no_url},
        {"url not http", text({{"version", "0.6.0"}, {"url", "file:///tmp/x"}, {"signature", "c2ln"}}),
         no_url},
        {"no url in the platform's entry", text(with_platforms({{"signature", "c2ln"}})), no_url},
        {"no signature", text({{"version", "0.6.0"}, {"url", kUrl}}), no_signature},
        {"null signature", text({{"version", "0.6.0"}, {"url", kUrl}, {"signature", nullptr}}), no_signature},
        {"empty signature", text({{"version", "0.6.0"}, {"url", kUrl}, {"signature", ""}}), no_signature},
        {"no signature in the platform's entry", text(with_platforms({{"url", kUrl}})), no_signature},
        {"no entry for this platform",
         text({{"version", "0.6.0"},
               {"platforms", {{"darwin-aarch64", {{"url", kUrl}, {"signature", "s"}}}}}}),
         "the updater response has no `platforms` entry for linux-x86_64"},
        {"platforms not an object", text({{"version", "0.6.0"}, {"platforms", Json::array()}}),
         "the `platforms` field of the updater response is not an object"},
        {"no version", text({{"url", kUrl}, {"signature", "s"}}),
         "the `version` field was not set on the updater response"},
        {"version not semantic", text({{"version", "v0.6"}, {"url", kUrl}, {"signature", "s"}}),
         "the `version` field of the updater response is not a semantic version: v0.6"},
        {"not an object", "[]", "the updater response is not a JSON object"},
        {"not JSON", "<html>", "the updater response is not valid JSON: expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto read = read_update_manifest(c.text, "0.5.1", "linux-x86_64");
        // An assertion, because the error below exists only on a failed result. It ends the test
        // at the first row that reads successfully, whereas a wrong text lets the remaining rows
        // run.
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace kivo
