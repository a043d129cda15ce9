/*
 * Runs the start-up check and the install command against a local fake update server, an installed
 * program in a folder of its own, and recorders for the restart, the sleep and the shell. A test
 * sets the manifest and the package, adjusts a copy of the fixture's environment, builds a service
 * from it and then compares the answer or the log with the requests made, the files in the folder
 * and the restarts recorded. The environment has to be complete before the service is built,
 * because the service keeps its own. The last test stands apart: it calls the real restart_program
 * with a path that cannot be started.
 */
#include "updater/update_service.h"

#include <sys/stat.h>

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/process.h"
#include "support/wait.h"
#include "updater/install.h"
#include "updater/updater_test_support.h"

namespace kivo {
namespace {

using namespace updater_test;
using Lines = std::vector<std::string>;

// Holds what the check and install tests share. The server's request list, `slept_` and
// `restarts_` grow over a whole test, so tests that loop over cases clear them, count differences
// or use objects of their own.
class UpdaterFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(key_ = minisign_.make_key("release"));
        ASSERT_NO_FATAL_FAILURE(other_key_ = minisign_.make_key("other"));
        // The package has a default, but the manifest has none: a test sets it once it knows the
        // version and signature to offer.
        server_.set_package(std::string(kNewProgram));
    }

    // Gives a fresh environment on each call, so a case can change its copy without touching the
    // next one. The callbacks record into the fixture, which must outlive a service built from it.
    // The cases need a running version that sorts after 0.4.2 and before 0.6.0-beta.2.
    UpdaterEnv env() {
        UpdaterEnv env;
        env.config.endpoint = server_.endpoint();
        env.config.pubkey = key_.pubkey;
        env.config.running_version = KIVO_TEST_VERSION;
        env.config.target = kTarget;
        env.executable = installed_.executable();
        env.arguments = {"kivo_desk", "--from-test"};
        env.restart = restarts_.fn();
        // Returns at once instead of waiting ten seconds. The number of requests seen so far is
        // kept to show later that nothing was asked of the server before the delay.
        env.sleep = [this](std::chrono::milliseconds delay) {
            slept_.push_back(delay);
            requests_when_woken_ = server_.requests().size();
        };
        return env;
    }

    // Signed as a release is: the trusted comment names the version and target.
    static constexpr const char* kReleaseComment = "version:0.6.0 target:linux-x86_64";
    std::string sign(std::string_view data, SignOptions options = {.trusted_comment = kReleaseComment}) {
        std::string signature;
        // ASSERT macros return without a value, which does not compile in a function that returns
        // a string; the lambda gives them a void function to leave. On failure the test is marked
        // as failed and the caller gets an empty signature.
        [&] { ASSERT_NO_FATAL_FAILURE(signature = minisign_.sign(key_, data, options)); }();
        return signature;
    }

    // 33 bytes: a first line of 10 with its newline and a second of 23. The download tests below
    // split and limit the package by these sizes.
    static constexpr std::string_view kNewProgram = "#!/bin/sh\necho new program 0.6.0\n";

    Minisign minisign_;
    KeyPair key_, other_key_;
    FakeUpdateServer server_;
    InstalledProgram installed_;
    RestartLog restarts_;
    RecordingShell shell_;
    std::vector<std::chrono::milliseconds> slept_;
    // Written by the sleep callback: the length of the server's request list at the moment the
    // delay was asked for.
    std::size_t requests_when_woken_ = 0;
};

using UpdaterCheck = UpdaterFixture;
using UpdaterInstall = UpdaterFixture;

// Goes through the ways a check can end and expects one log line for each, on the output or the
// error side. Only an offered update also emits an event.
TEST_F(UpdaterCheck, StartupCheckLogsOneOutcomeAndAnnouncesOnce) {
    const std::string signature = sign(kNewProgram);
    struct Case {
        const char* what;
        // Can change the server, through the fixture, as well as the environment, and runs before
        // the service copies that environment.
        std::function<void(UpdaterEnv&)> prepare;
        Lines out;
        Lines err;
        Json events;
    };
    // A missing key or endpoint stops get_updater and so has another prefix than a check that
    // fails later. The pre-release case shows that the suffix is kept in both the log line and the
    // event.
    const Case cases[] = {
        {"204",
         [&](UpdaterEnv&) { server_.set_manifest(204, ""); },
         {"[Kivo] App is up to date"},
         {},
         Json::array()},
        {"same version",
         [&](UpdaterEnv&) {
             // An equal version must count as up to date, or an installed program would be offered
             // itself again.
             server_.set_manifest(manifest(KIVO_TEST_VERSION, server_.package_url(), signature));
         },
         {"[Kivo] App is up to date"},
         {},
         Json::array()},
        {"older version",
         [&](UpdaterEnv&) { server_.set_manifest(manifest("0.4.2", server_.package_url(), signature)); },
         {"[Kivo] App is up to date"},
         {},
         Json::array()},
        {"newer version, keyed by platform",
         [&](UpdaterEnv&) { server_.set_manifest(manifest("0.6.0", server_.package_url(), signature)); },
         {"[Kivo] Update available: v0.6.0"},
         {},
         Json::array({{"update-available", "0.6.0"}})},
        {"newer version, top-level fields",
         [&](UpdaterEnv&) {
             // The last argument puts the url and signature at the top level instead of under the
             // platform's key.
             server_.set_manifest(manifest("0.6.0-beta.2", server_.package_url(), signature, false));
         },
         {"[Kivo] Update available: v0.6.0-beta.2"},
         {},
         Json::array({{"update-available", "0.6.0-beta.2"}})},
        {"missing url",
         [&](UpdaterEnv&) { server_.set_manifest(200, R"({"version":"0.6.0","signature":"c2ln"})"); },
         {},
         {"[Kivo] Update check failed: the `url` field was not set on the updater response"},
         Json::array()},
        {"endpoint fails",
         [&](UpdaterEnv&) { server_.set_manifest(500, "oops"); },
         {},
         {"[Kivo] Update check failed: Update check request failed with status: 500 Internal Server Error"},
         Json::array()},
        {"no key in the build",
         [](UpdaterEnv& e) { e.config.pubkey.clear(); },
         {},
         {"[Kivo] Failed to get updater: no update verification key is configured in this build (build "
          "option "
          "KIVO_UPDATE_PUBKEY)"},
         Json::array()},
        {"no endpoint in the build",
         [](UpdaterEnv& e) { e.config.endpoint.clear(); },
         {},
         {"[Kivo] Failed to get updater: no update endpoint is configured in this build"},
         Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingShell shell;
        UpdaterEnv e = env();
        c.prepare(e);
        // The fixture is shared by the cases, so the delay of the previous one has to go before
        // the exact comparison below.
        slept_.clear();
        // The server keeps the requests of earlier cases, so this count is the baseline and not
        // zero.
        const std::size_t before = server_.requests().size();
        UpdaterService service(e);
        CapturedLog log;
        auto done = service.spawn_update_check(shell);
        // The detached thread works on `service` and `shell` by reference, so the check has to end
        // before they leave scope. The ready future also orders the thread's writes to `slept_`
        // and the log before the reads below.
        ASSERT_EQ(done.wait_for(test::kEventWait), std::future_status::ready);
        // Ten seconds asked of the sleep, before anything was asked of the endpoint.
        EXPECT_EQ(slept_, (std::vector<std::chrono::milliseconds>{10000ms}));
        EXPECT_EQ(requests_when_woken_, before);
        EXPECT_EQ(log.out_lines(), c.out);
        EXPECT_EQ(log.err_lines(), c.err);
        EXPECT_EQ(shell.events(), c.events);
        // The check asks for the manifest only, once.
        EXPECT_EQ(server_.count("/kivo_desk.bin"), 0u);
    }
}

TEST_F(UpdaterCheck, NoServerIsOneFailureLine) {
    UpdaterEnv e = env();
    // Nothing listens on this port, so the check fails on the connection and not on an HTTP
    // status.
    e.config.endpoint = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/latest.json";
    CapturedLog log;
    UpdaterService(e).check_update_on_startup(shell_);
    EXPECT_EQ(log.out_lines(), Lines{});
    ASSERT_EQ(log.err_lines().size(), 1u);
    // Only the prefix is compared, since the rest describes a connection failure in words this
    // test does not fix.
    EXPECT_TRUE(log.err_lines()[0].starts_with("[Kivo] Update check failed: ")) << log.err_lines()[0];
    EXPECT_EQ(shell_.events(), Json::array());
}

// The start-up check removes the downloads an earlier run left when it was killed, and only them:
// not a download another running program is still busy with, nor other files.
TEST_F(UpdaterCheck, StartRemovesDownloadsLeftByAKilledRun) {
    const fs::path folder = installed_.executable().parent_path();
    write_file(folder / ".kivo_desk.update-a1B2c3", "half a package");
    // Shares the prefix of a download but not the form of its ending, so matching by prefix alone
    // would wrongly delete it.
    write_file(folder / ".kivo_desk.update-notes.txt", "not a package");
    // Stays in scope to the end of the test and so plays the download that is still running while
    // the check cleans up.
    auto busy = PackageFile::create(installed_.executable());
    ASSERT_TRUE(busy) << busy.error();
    // The cleanup comes before the manifest request, so the answer does not matter to it; 204 ends
    // the check without an update.
    server_.set_manifest(204, "");
    CapturedLog log;
    UpdaterService(env()).check_update_on_startup(shell_);
    // An exact set: it fails if the abandoned download stays as well as if one of the other files
    // goes.
    EXPECT_EQ(installed_.files(), (std::set<std::string>{"kivo_desk", ".kivo_desk.update-notes.txt",
                                                         busy->path().filename().string()}));
}

TEST_F(UpdaterCheck, ManifestRequestNamesTheUpdater) {
    server_.set_manifest(204, "");
    CapturedLog log;
    UpdaterService(env()).check_update_on_startup(shell_);
    auto requests = server_.requests();
    // Guards the index below, and shows that a 204 answer leads to no second request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/latest.json");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), std::string("kivo-updater/") + KIVO_TEST_VERSION);
}

// Follows a good update to its end: manifest, download, verification, replacement of the
// executable and restart with the arguments of this run.
TEST_F(UpdaterInstall, InstallsTheVerifiedPackageAndRestarts) {
    // The version and target are found as words of the trusted comment: a tab or a space may part
    // them, their order is free, and other words are passed over.
    const std::pair<const char*, SignOptions> cases[] = {
        {"prehashed signature", {.trusted_comment = kReleaseComment}},
        {"legacy signature", {.legacy = true, .trusted_comment = kReleaseComment}},
        {"more words, in another order",
         {.trusted_comment = "kivo\ttarget:linux-x86_64 built:2026-03-01 version:0.6.0"}},
    };
    for (const auto& [what, options] : cases) {
        SCOPED_TRACE(what);
        // An install replaces the program, so each case starts from an old one of its own. With
        // its own restart log too, the count below is one for each case.
        InstalledProgram installed;
        server_.set_manifest(manifest("0.6.0", server_.package_url(), sign(kNewProgram, options)));
        UpdaterEnv e = env();
        e.executable = installed.executable();
        RestartLog restarts;
        e.restart = restarts.fn();
        UpdaterService service(e);
        auto answer = service.install_update(shell_);
        ASSERT_TRUE(answer) << answer.error();
        // Null can be seen only because the recorded restart returns without an error; a real one
        // that succeeds does not come back.
        EXPECT_EQ(*answer, Json(nullptr));
        EXPECT_EQ(installed.contents(), kNewProgram);
        struct stat st;
        ASSERT_EQ(::stat(installed.executable().c_str(), &st), 0);
        // The mask drops the file type bits. The package was downloaded as plain data, so it must
        // be made executable before it takes the program's place.
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        // The temporary package file must be gone, with only the program left in the folder.
        EXPECT_EQ(installed.files(), std::set<std::string>{"kivo_desk"});
        ASSERT_EQ(restarts.count(), 1u);
        EXPECT_EQ(restarts.calls[0].first, installed.executable());
        EXPECT_EQ(restarts.calls[0].second, (std::vector<std::string>{"kivo_desk", "--from-test"}));
    }
    // The package was asked for as bytes, by the updater.
    auto requests = server_.requests();
    auto download = std::find_if(requests.begin(), requests.end(),
                                 [](const auto& r) { return r.path == "/kivo_desk.bin"; });
    // Stops before the iterator is read when no download was made.
    ASSERT_NE(download, requests.end());
    EXPECT_EQ(download->header("Accept"), "application/octet-stream");
    EXPECT_EQ(download->header("User-Agent"), std::string("kivo-updater/") + KIVO_TEST_VERSION);
    // The command reports through its answer alone and emits no event.
    EXPECT_EQ(shell_.events(), Json::array());
}

// Whatever the reason for a refusal, the old program, its folder and the restart log must be
// untouched. The cases also fix whether the refusal comes before or after the download.
TEST_F(UpdaterInstall, RejectionsLeaveTheProgramAsItWas) {
    const std::string good = sign(kNewProgram);
    std::string by_other;
    ASSERT_NO_FATAL_FAILURE(
        by_other = minisign_.sign(other_key_, kNewProgram, {.trusted_comment = kReleaseComment}));
    // A build signed for another release, offered as 0.6.0: the signature itself is good.
    const auto signed_as = [&](std::optional<std::string> comment) {
        // Without a comment the signer writes its own default one, which names neither a version
        // nor a target.
        return sign(kNewProgram, {.trusted_comment = std::move(comment)});
    };
    const std::string unnamed = "the update package does not name its version and target";
    const std::string mismatch = "the update signature does not match the downloaded package";
    // Gives a prepare step that offers 0.6.0 with this signature. The signature is captured by
    // value because the step runs long after this call has returned.
    auto offer = [&](std::string signature) {
        return [this, signature](UpdaterEnv&) {
            server_.set_manifest(manifest("0.6.0", server_.package_url(), signature));
        };
    };
    struct Case {
        const char* what;
        std::function<void(UpdaterEnv&)> prepare;
        std::string error;
        // Whether the package is requested before the refusal. Faults of the manifest, the build
        // or the program's own path must show without a download; a bad signature can show only
        // after one.
        bool downloads = true;
    };
    const Case cases[] = {
        {"nothing offered (204)", [&](UpdaterEnv&) { server_.set_manifest(204, ""); }, "No update available",
         false},
        {"nothing newer",
         [&](UpdaterEnv&) { server_.set_manifest(manifest(KIVO_TEST_VERSION, server_.package_url(), good)); },
         "No update available", false},
        {"tampered package",
         [&](UpdaterEnv& e) {
             offer(good)(e);
             std::string tampered(kNewProgram);
             // Turns the 'n' of "/bin" into 'o' after signing; the size stays the same, so only
             // the content differs.
             tampered[5] ^= 1;
             server_.set_package(tampered);
         },
         mismatch},
        {"signed by another key", offer(by_other),
         "the update was signed with another key: key id " +
             minisign_key_id_text(read_minisign_public_key(other_key_.pubkey)->key_id) + ", expected " +
             minisign_key_id_text(read_minisign_public_key(key_.pubkey)->key_id)},
        {"another key under the release key's id", offer(with_key_id_of(by_other, key_)), mismatch},
        {"edited trusted comment",
         offer(edit_signature(good, [](auto& lines) { lines[2] = "trusted comment: timestamp:0\tfile:x"; })),
         "the trusted comment of the update signature does not match its global signature"},
        {"signed for an older version", offer(signed_as("version:0.5.0 target:linux-x86_64")),
         "the update package is signed for version 0.5.0 (linux-x86_64), not 0.6.0 (linux-x86_64)"},
        {"signed for another target", offer(signed_as("version:0.6.0 target:windows-x86_64")),
         "the update package is signed for version 0.6.0 (windows-x86_64), not 0.6.0 (linux-x86_64)"},
        {"version written with more", offer(signed_as("version:0.6.0.1 target:linux-x86_64")),
         "the update package is signed for version 0.6.0.1 (linux-x86_64), not 0.6.0 (linux-x86_64)"},
        {"signed the old way (minisign's own comment)", offer(signed_as(std::nullopt)), unnamed},
        {"no target", offer(signed_as("version:0.6.0")), unnamed},
        {"no version", offer(signed_as("release 0.6.0 target:linux-x86_64")), unnamed},
        {"empty values", offer(signed_as("version: target:")), unnamed},
        {"missing url",
         [&](UpdaterEnv&) {
             server_.set_manifest(200, write_json(Json{{"version", "0.6.0"}, {"signature", good}}));
         },
         "the `url` field was not set on the updater response", false},
        {"missing signature",
         [&](UpdaterEnv&) {
             server_.set_manifest(200,
                                  write_json(Json{{"version", "0.6.0"}, {"url", server_.package_url()}}));
         },
         "the `signature` field was not set on the updater response", false},
        {"package not found",
         [&](UpdaterEnv&) { server_.set_manifest(manifest("0.6.0", server_.url("/gone.bin"), good)); },
         "`Download request failed with status: 404 Not Found`"},
        {"no key in the build", [](UpdaterEnv& e) { e.config.pubkey.clear(); },
         "no update verification key is configured in this build (build option KIVO_UPDATE_PUBKEY)", false},
        {"own path unknown",
         [&](UpdaterEnv& e) {
             // The update must still be offered, because the service checks for one before it
             // looks at its own path; without an offer the answer would be "No update available".
             offer(good)(e);
             e.executable.clear();
             e.executable_error = "No such file or directory";
         },
         "Cannot install the update: the program's own path is unknown (No such file or directory)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tampered case leaves its altered package on the server, which would make later cases
        // fail for the wrong reason.
        server_.set_package(std::string(kNewProgram));
        UpdaterEnv e = env();
        c.prepare(e);
        // Both paths count as downloads, since the case with the missing package asks for
        // /gone.bin. The count taken before the call is subtracted below because the server's list
        // spans the cases.
        const std::size_t downloads = server_.count("/kivo_desk.bin") + server_.count("/gone.bin");
        auto answer = UpdaterService(e).install_update(shell_);
        ASSERT_FALSE(answer) << answer->dump();
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(server_.count("/kivo_desk.bin") + server_.count("/gone.bin") - downloads,
                  c.downloads ? 1u : 0u);
        // The cases share one installed program, which works only as long as each of them leaves
        // it unchanged.
        EXPECT_EQ(installed_.contents(), InstalledProgram::kOldProgram);
        EXPECT_EQ(installed_.files(), std::set<std::string>{"kivo_desk"});
        EXPECT_EQ(restarts_.count(), 0u);
    }
}

TEST_F(UpdaterInstall, ReadOnlyFolderIsRefusedBeforeTheDownload) {
    server_.set_manifest(manifest("0.6.0", server_.package_url(), sign(kNewProgram)));
    // Starts as a success, so the check below fails if the call never assigns an answer.
    Result<Json> answer = Json(nullptr);
    {
        ReadOnlyFolder read_only(installed_.folder());
        // A constructor has no result to return, so trouble in making the folder read-only is
        // looked up here; going on would test a folder that can be written.
        if (::testing::Test::HasFailure()) return;
        // The manifest is fetched first; the folder is checked after that and before the package
        // is requested.
        answer = UpdaterService(env()).install_update(shell_);
    }
    ASSERT_FALSE(answer);
    // The text between this prefix and the ending is the system's own reason, so the two ends are
    // compared separately.
    const std::string prefix = "Cannot install the update: the program's folder " +
                               installed_.folder().string() + " is not writable (";
    EXPECT_TRUE(answer.error().starts_with(prefix)) << answer.error();
    EXPECT_TRUE(answer.error().ends_with("); update it through the package manager that installed it"))
        << answer.error();
    EXPECT_EQ(server_.count("/kivo_desk.bin"), 0u);
    EXPECT_EQ(installed_.contents(), InstalledProgram::kOldProgram);
    EXPECT_EQ(installed_.files(), std::set<std::string>{"kivo_desk"});
    EXPECT_EQ(restarts_.count(), 0u);
}

TEST_F(UpdaterInstall, FailedRestartIsTheAnswer) {
    server_.set_manifest(manifest("0.6.0", server_.package_url(), sign(kNewProgram)));
    UpdaterEnv e = env();
    // Fails after the package has been put in place, since the restart is the last step of the
    // install. The error becomes the answer, but the installation is not undone.
    e.restart = [](const fs::path&, const std::vector<std::string>&) -> Result<void> {
        return err("Cannot restart Kivo: exec refused");
    };
    auto answer = UpdaterService(e).install_update(shell_);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Cannot restart Kivo: exec refused");
    // The new program is in place for the next start.
    EXPECT_EQ(installed_.contents(), kNewProgram);
}

TEST_F(UpdaterInstall, PackageGoesToAFileBesideTheProgramUpToTheLimit) {
    const std::string good = sign(kNewProgram);
    server_.set_manifest(manifest("0.6.0", server_.package_url(), good));
    // While the package comes in, a file for it stands beside the program.
    std::set<std::string> while_downloading;
    // Runs while the client waits for the rest of the body, which is the moment to look into the
    // folder. The first chunk is the script's first line of 10 bytes, the second the other 23.
    server_.set_package_responder([&](test::ResponseWriter& out) {
        out.begin_stream(200, {{"Content-Type", "application/octet-stream"}});
        out.write_chunk(std::string_view(kNewProgram).substr(0, 10));
        while_downloading = installed_.files();
        out.write_chunk(std::string_view(kNewProgram).substr(10));
        out.end_stream();
    });
    UpdaterEnv e = env();
    // Exactly at the limit is within it.
    e.config.download_limit = kNewProgram.size();
    auto answer = UpdaterService(e).install_update(shell_);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(installed_.contents(), kNewProgram);
    // The program and one package file, with no further helper file beside them.
    ASSERT_EQ(while_downloading.size(), 2u);
    EXPECT_TRUE(while_downloading.contains("kivo_desk"));
    // Only the start of the name is fixed; the ending differs from one download to the next.
    EXPECT_TRUE(std::any_of(while_downloading.begin(), while_downloading.end(),
                            [](const std::string& name) { return name.starts_with(".kivo_desk.update-"); }));
}

// The limit has to hold in two ways: against the length a server declares, before the body
// arrives, and against the bytes counted when no length is declared.
TEST_F(UpdaterInstall, OversizedPackagesAreRefused) {
    server_.set_manifest(manifest("0.6.0", server_.package_url(), sign(kNewProgram)));
    struct Case {
        const char* what;
        std::uint64_t limit;
        std::function<void(test::ResponseWriter&)> respond;
        std::string error;
    };
    // The first server declares one byte over the limit and then falls silent, so a client that
    // waited for the body would not answer in time. The second sends pieces of 1000 bytes: four
    // make 4000, which is still allowed, and the fifth passes the limit.
    const Case cases[] = {
        {"declares more than 512 MiB", kDownloadLimit,
         [](test::ResponseWriter& out) {
             // The head and a first piece; the rest never comes, and must not be waited for.
             out.write_raw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(kDownloadLimit + 1) + "\r\n\r\n" + std::string(4096, 'x'));
             out.hang();
         },
         "the update package is larger than 512 MiB"},
        {"declares nothing and keeps coming", 4000,
         [](test::ResponseWriter& out) {
             out.begin_stream(200);
             // Ends early when a chunk can no longer be written, as happens once the client has
             // given up. The bound of 1000 chunks keeps the loop finite if the client never does.
             for (int i = 0; i < 1000 && out.write_chunk(std::string(1000, 'x')); ++i) {
             }
             out.end_stream();
         },
         "the update package is larger than 4000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.set_package_responder(c.respond);
        UpdaterEnv e = env();
        e.config.download_limit = c.limit;
        auto answer = UpdaterService(e).install_update(shell_);
        ASSERT_FALSE(answer);
        // The limit is named in MiB in one case and in bytes in the other.
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(installed_.contents(), InstalledProgram::kOldProgram);
        EXPECT_EQ(installed_.files(), std::set<std::string>{"kivo_desk"});
        EXPECT_EQ(restarts_.count(), 0u);
    }
}

TEST_F(UpdaterInstall, ConcurrentCallsRunOneAtATime) {
    server_.set_manifest(manifest("0.6.0", server_.package_url(), sign(kNewProgram)));
    // The first download is held until released; a second call must not reach the endpoint
    // while it is held.
    std::mutex mutex;
    std::condition_variable changed;
    // Counts the package requests that have reached the hook. It is never lowered, so two finished
    // installs leave it at 2.
    int held = 0;
    bool released = false;
    // Holds the package request on the server's side and, with it, the install that waits for the
    // answer. `released` stays true once set, so the second download passes without stopping.
    server_.set_before_package([&] {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    // Both threads must use this one service, because the lock that orders the installs is a
    // member of it.
    UpdaterService service(env());
    std::optional<Result<Json>> first, second;
    std::thread a([&] { first = service.install_update(shell_); });
    {
        std::unique_lock lock(mutex);
        // The second call may start only when the first is known to be inside its download, and so
        // holds the install lock.
        ASSERT_TRUE(changed.wait_for(lock, test::kEventWait, [&] { return held == 1; }));
    }
    // By now the first call has made its manifest request and its package request.
    const std::size_t requests_while_held = server_.requests().size();
    std::thread b([&] { second = service.install_update(shell_); });
    // Time for a second call to reach the server, were it let through.
    EXPECT_FALSE(server_.wait_for_requests(requests_while_held + 1, 500ms));
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // The answers are plain variables written by the threads and may be read only after both
    // joins.
    a.join();
    b.join();
    ASSERT_TRUE(first && *first) << (first ? first->error() : "no answer");
    ASSERT_TRUE(second && *second) << (second ? second->error() : "no answer");
    EXPECT_EQ(held, 2);
    // The second call installs again: the configured running version has not changed, so 0.6.0
    // still counts as newer.
    EXPECT_EQ(restarts_.count(), 2u);
    // In order: each call's manifest request and download before the next call's.
    Lines paths;
    for (const auto& r : server_.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (Lines{"/latest.json", "/kivo_desk.bin", "/latest.json", "/kivo_desk.bin"}));
}

// The restart first ends what the program started, as quitting does: after it nothing would reap
// it. A child that ignores SIGTERM is killed too. When the new program cannot start, this one goes
// on, and commands start again.
TEST(UpdaterRestart, StopsWhatRunsFirstAndGoesOnWhenTheProgramCannotStart) {
    ProcessSpec spec;
    spec.program = "sh";
    // The subshell ignores SIGTERM, and an ignored signal stays ignored across exec, so `sleep
    // 300` inherits that. exec also keeps the process id, so the id printed by `echo $!` is that
    // of the sleep. The outer shell becomes `sleep 301`, which does end on SIGTERM.
    spec.args = {"-c", "(trap '' TERM; exec sleep 300) & echo $!; exec sleep 301"};
    // Marks the command as one to be stopped when the program ends, which is what the restart has
    // to act on.
    spec.at_exit = AtExit::stop;
    auto command = Child::spawn(spec);
    ASSERT_TRUE(command.ok()) << command.error();
    auto line = command->read_stdout_line(Clock::now() + test::kEventWait);
    ASSERT_TRUE(line.ok() && line->status == Child::ReadStatus::line);
    const pid_t ignoring = static_cast<pid_t>(std::stol(line->line));
    // Ends the child that ignores SIGTERM even when an assertion leaves the test early; it would
    // otherwise sleep on for up to 300 seconds.
    struct Cleanup {
        pid_t pid;
        ~Cleanup() { ::kill(pid, SIGKILL); }
    } cleanup{ignoring};

    // The path does not exist, so the start fails and the call returns. Stopping the commands
    // comes first, and they stay stopped although the restart failed.
    auto restarted = restart_program("/nonexistent/kivo_desk", {"kivo_desk"});
    ASSERT_FALSE(restarted);
    EXPECT_EQ(restarted.error(), "Cannot restart Kivo: /nonexistent/kivo_desk: No such file or directory");
    // The deadline is the present moment, so this asks for the state without waiting: the command
    // must have ended before restart_program returned.
    auto status = command->wait_until(Clock::now());
    ASSERT_TRUE(status.ok() && *status) << "the command still runs";
    EXPECT_EQ((*status)->signal, SIGTERM);
    const auto until = Clock::now() + test::kEventWait;
    // The remaining child is not this process's own, so it cannot be waited for; its group is
    // polled until it is empty or the time is up. The command's process id serves as the group's
    // id.
    while (!running_group_members(command->pid()).empty() && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(running_group_members(command->pid()), std::vector<pid_t>{}) << "left of the command's group";

    // Starting commands must be possible again after the failed restart, or the program would go
    // on without being able to run any.
    spec.args = {"-c", "echo again"};
    auto again = run_and_capture(spec);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->out, "again\n");
}

}  // namespace
}  // namespace kivo
