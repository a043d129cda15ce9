/*
 * Runs the start-up steps against a real file system and real loopback sockets. The folder and
 * token tests set up files, modes, owners and links in a temporary directory, call the function,
 * then check both the returned struct and what is left on disk. That directory also stands in for
 * /tmp through the second parameter of gateway_data_folder, so the shared /tmp/.kivo is not
 * touched. The banner and comparison tests are plain calls on strings, and the port test reads its
 * result from the captured log as well.
 */
#include "gateway/main/startup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/temp_home.h"

#include "common/log.h"

namespace kivo::gateway {
namespace {

namespace fs = std::filesystem;

// Gives the tests a directory of their own, with helpers that look at the disk directly instead of
// trusting what the start-up code returned.
class GatewayStartup : public ::testing::Test {
  protected:
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Uses lstat, so a link reports its own mode and not its target's. A missing path gives 0,
    // which cannot pass for the expected 0600 or 0700.
    static unsigned mode_of(const fs::path& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    // Must stay declared before dir_, which is initialised from it: members are built in
    // declaration order.
    test::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

bool is_hex_token(const std::string& t) {
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(GatewayStartup, TokenIsReusedOrMade) {
    struct Case {
        const char* name;
        std::optional<std::string> file;    // nullopt: no file
        std::optional<std::string> reused;  // nullopt: a new token is expected
    };
    // The limit counts bytes after trimming, so 16 pass and 15 do not. The multi-byte token has
    // only 12 characters but 18 bytes and is reused. The one that is not UTF-8 has 17 bytes, so
    // its length is not what turns it down.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"16 bytes", "0123456789abcdef", "0123456789abcdef"},
        {"15 bytes", "0123456789abcde", std::nullopt},
        {"editor line break", "0123456789abcdef0123\n", "0123456789abcdef0123"},
        {"white space around", " \t0123456789abcdef\xE3\x80\x80\r\n", "0123456789abcdef"},
        {"15 bytes inside white space", "   0123456789abcde   ", std::nullopt},
        {"not UTF-8", "0123456789abcdef\xFF", std::nullopt},
        {"multi-byte", "\xC3\xA9t\xC3\xA9-token-\xE2\x82\xAC\xE2\x82\xAC",
         "\xC3\xA9t\xC3\xA9-token-\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        // A folder for each case, since a token left by one case would be reused by the next. Its
        // mode comes from the umask, which must clear the write bits of group and others (022
        // gives 0755), or the token would stay in memory and kept would be false.
        fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        fs::path file = folder / "gateway.token";
        if (c.file) write(file, *c.file);
        Token kept = load_or_create_token(folder);
        EXPECT_TRUE(kept.kept) << c.name;
        const std::string& token = kept.text;
        if (c.reused) {
            EXPECT_EQ(token, *c.reused) << c.name;
            // Compared with the original file and not with the token: trimming applies to the
            // returned text only, so the line break stays on disk.
            EXPECT_EQ(read(file), *c.file) << c.name << ": a reused file is left as it is";
        } else {
            EXPECT_TRUE(is_hex_token(token)) << c.name << ": " << token;
            EXPECT_EQ(read(file), token) << c.name << ": written without a line break";
            EXPECT_EQ(mode_of(file), 0600u) << c.name;
        }
        EXPECT_EQ(load_or_create_token(folder).text, token) << c.name << ": the next run reuses it";
    }
}

TEST_F(GatewayStartup, TokenFileIsPrivateAndNeverWrittenThroughALink) {
    fs::path victim = dir_ / "victim";
    write(victim, "keep");
    // Opening with O_NOFOLLOW fails on the link, so a new token is made. The rename then replaces
    // the link itself, which is why the victim keeps its text.
    fs::create_symlink(victim, dir_ / "gateway.token");
    std::string token = load_or_create_token(dir_).text;
    EXPECT_TRUE(is_hex_token(token));
    EXPECT_EQ(read(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(dir_ / "gateway.token"));
    EXPECT_EQ(read(dir_ / "gateway.token"), token);

    // A readable token file of ours is tightened when it is reused.
    ::chmod((dir_ / "gateway.token").c_str(), 0644);
    // 0644 lets others read but not write, so the file still counts and only its mode changes.
    EXPECT_EQ(load_or_create_token(dir_).text, token);
    EXPECT_EQ(mode_of(dir_ / "gateway.token"), 0600u);
    for (auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << "no temporary file left";
    }
}

TEST_F(GatewayStartup, DataFolderComesFromHomeAlone) {
    // Neither home nor u exists yet, so this also covers the creation of missing parents.
    fs::path home = dir_ / "home" / "u";
    DataFolder f = gateway_data_folder(home.string(), dir_);
    EXPECT_EQ(f.path, home / ".kivo");
    EXPECT_FALSE(f.announced);
    EXPECT_TRUE(fs::is_directory(home / ".kivo"));
    EXPECT_EQ(mode_of(home / ".kivo"), 0700u);

    // Unset, empty or not UTF-8: the folder .kivo under /tmp (here: the test's folder), made private.
    for (std::optional<std::string_view> env :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
          std::optional<std::string_view>{"/home/\xFF"}}) {
        // The first round creates .kivo. In the next two mkdir fails because it exists, and the
        // checks on the existing folder decide.
        DataFolder t = gateway_data_folder(env, dir_);
        EXPECT_EQ(t.path, dir_ / ".kivo");
        EXPECT_FALSE(t.announced);
    }
    EXPECT_EQ(mode_of(dir_ / ".kivo"), 0700u);
}

TEST_F(GatewayStartup, SharedTmpFolderThatOthersCanWriteIsNotUsed) {
    fs::create_directory(dir_ / ".kivo");
    ::chmod((dir_ / ".kivo").c_str(), 0777);
    DataFolder f = gateway_data_folder(std::nullopt, dir_);
    EXPECT_TRUE(f.announced);
    EXPECT_NE(f.path, dir_ / ".kivo");
    ASSERT_TRUE(f.path);
    EXPECT_EQ(f.path->parent_path(), dir_);
    EXPECT_EQ(mode_of(*f.path), 0700u);

    // A link in place of the folder is not a real folder either.
    fs::remove(dir_ / ".kivo");
    fs::create_directory(dir_ / "elsewhere");
    ::chmod((dir_ / "elsewhere").c_str(), 0700);
    // The target is private and ours, so opening it through the link would pass the ownership and
    // mode checks. The lstat before them is what refuses the link.
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / ".kivo");
    EXPECT_TRUE(gateway_data_folder(std::nullopt, dir_).announced);
}

// Run as root here, "another user" is uid 65534.
TEST_F(GatewayStartup, TokenFilesOthersCouldHavePlantedAreReplaced) {
    struct Case {
        const char* name;
        unsigned mode;
        uid_t owner;
    };
    const Case cases[] = {
        {"writable by others", 0666, ::geteuid()},
        {"writable by group", 0620, ::geteuid()},
        {"another user's", 0600, 65534},
    };
    // 24 bytes of valid text, long enough to be reused, so a new token can only come from the
    // checks on mode and owner.
    const std::string planted = "planted-token-0123456789";
    for (const auto& c : cases) {
        fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        fs::path file = folder / "gateway.token";
        write(file, planted);
        ::chmod(file.c_str(), c.mode);
        // A gid of -1 leaves the group alone. Handing the file to uid 65534 needs privilege;
        // without it the assertion ends the test here.
        ASSERT_EQ(::chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        Token token = load_or_create_token(folder);
        EXPECT_TRUE(is_hex_token(token.text)) << c.name << ": " << token.text;
        EXPECT_TRUE(token.kept) << c.name;
        EXPECT_EQ(read(file), token.text) << c.name;
        EXPECT_EQ(mode_of(file), 0600u) << c.name;
    }
}

TEST_F(GatewayStartup, DataFoldersOthersCanWriteAreNotUsed) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& kivo)> plant;
        bool tmp_usable;    // whether a fresh private folder can be made under the temp folder
        bool fresh_folder;  // the token goes to a fresh private folder; false: memory only
    };
    auto folder_with = [](unsigned mode, uid_t owner) {
        return [mode, owner](const fs::path& kivo) {
            fs::create_directories(kivo);
            write(kivo / "gateway.token", "planted-token-0123456789");
            ::chmod(kivo.c_str(), mode);
            // A fatal assertion returns only from this lambda, which must therefore return void;
            // the calling loop goes on.
            ASSERT_EQ(::chown(kivo.c_str(), owner, static_cast<gid_t>(-1)), 0);
        };
    };
    auto a_file = [](const fs::path& kivo) {
        fs::create_directories(kivo.parent_path());
        write(kivo, "not a folder");
    };
    const Case cases[] = {
        {"writable by others", folder_with(0777, ::geteuid()), true, true},
        {"writable by group", folder_with(0770, ::geteuid()), true, true},
        {"another user's", folder_with(0755, 65534), true, true},
        {"a file", a_file, true, true},
        {"a file, no temp folder", a_file, false, false},
    };
    for (const auto& c : cases) {
        fs::path home = dir_ / c.name / "home";
        fs::path tmp = dir_ / c.name / "tmp";
        c.plant(home / ".kivo");
        if (c.tmp_usable) fs::create_directories(tmp);
        // With HOME set, a refused folder leads straight to a fresh one under tmp, without trying
        // tmp/.kivo. Where tmp was not created, mkdtemp fails and no path is left.
        DataFolder f = gateway_data_folder(home.string(), tmp);
        if (!c.fresh_folder) {
            EXPECT_FALSE(f.path) << c.name << ": " << f.path.value_or("");
            continue;
        }
        ASSERT_TRUE(f.path) << c.name;
        EXPECT_TRUE(f.announced) << c.name;
        EXPECT_EQ(f.path->parent_path(), tmp) << c.name;
        EXPECT_EQ(mode_of(*f.path), 0700u) << c.name;
    }

    // Without HOME and without a private folder under /tmp, never the shared /tmp/.kivo.
    fs::path no_tmp = dir_ / "not-a-folder";
    // A regular file as the temp folder makes both the mkdir of .kivo and mkdtemp fail, even for
    // root.
    write(no_tmp, "");
    EXPECT_FALSE(gateway_data_folder(std::nullopt, no_tmp).path);

    // A folder that is not private is never written to.
    fs::path open_folder = dir_ / "open";
    fs::create_directory(open_folder);
    ::chmod(open_folder.c_str(), 0777);
    Token token = load_or_create_token(open_folder);
    EXPECT_FALSE(token.kept);
    EXPECT_TRUE(is_hex_token(token.text));
    EXPECT_TRUE(fs::is_empty(open_folder));
}

TEST(GatewayBanner, ShowsFirstAndLastFourCharacters) {
    EXPECT_EQ(token_banner_line("0123456789abcdef0123456789abcdef"), "  Auth token: 0123...cdef");
    // 16 characters, so 12 are skipped and the tail is the last four. The literal is split because
    // the hex escape would otherwise take in the letters b to f that follow.
    EXPECT_EQ(token_banner_line("\xC3\xA9"
                                "bcdefghijklmno\xE2\x82\xAC"),
              "  Auth token: \xC3\xA9"
              "bcd...mno\xE2\x82\xAC");
    // 16 bytes but four characters: nothing is skipped, so head and tail are both the whole text.
    EXPECT_EQ(token_banner_line("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),
              "  Auth token: \xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80..."
              "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    EXPECT_EQ(token_banner_line("0123456789abcdef0123456789abcdef", false),
              "  Auth token: 0123...cdef (kept in memory only: no private folder for gateway.token)");
    EXPECT_TRUE(is_hex_token(new_token()));
    EXPECT_NE(new_token(), new_token());
}

TEST(GatewayToken, ComparesWholeTokens) {
    EXPECT_TRUE(token_matches("abcd", "abcd"));
    EXPECT_FALSE(token_matches("abce", "abcd"));
    EXPECT_FALSE(token_matches("abc", "abcd"));
    EXPECT_FALSE(token_matches("", "abcd"));
    EXPECT_FALSE(token_matches("abcdx", "abcd"));
}

// The sockets stay open until the end, since a listening socket is what keeps its port taken.
// BoundPort holds a bare descriptor, so the test closes both itself.
TEST(GatewayPorts, FirstFreePortWinsAndAllTakenExits) {
    CapturedLog log;
    auto first = bind_first_free({test::unused_loopback_port()});
    ASSERT_TRUE(first);
    std::uint16_t next = test::unused_loopback_port();
    auto second = bind_first_free({first->port, next});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->port, next);
    EXPECT_EQ(log.out_lines(),
              std::vector<std::string>{"  Port " + std::to_string(first->port) + " in use, trying next..."});

    auto none = bind_first_free({first->port, second->port});
    EXPECT_FALSE(none);
    // The range in this line comes from kPorts, not from the ports passed in, so it changes with
    // that list.
    EXPECT_EQ(log.err_lines(), std::vector<std::string>{"  All ports in use (18790-18793). Exiting."});
    // One line from the second call and two from the third, as the captured log adds up across
    // calls.
    EXPECT_EQ(log.out_lines().size(), 3u);
    ::close(first->fd);
    ::close(second->fd);
}

}  // namespace
}  // namespace kivo::gateway
