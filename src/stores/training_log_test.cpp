/*
 * Tests the two writers of fine-tuning data, the interaction log and the preference pairs made
 * from corrections, on files in a temporary home. The base fixture fixes the clock so that whole
 * lines can be compared; the correction fixture adds an initialised memory database, since a
 * correction is stored there before it is paired with the last logged prompt. Besides content and
 * failures, the tests cover what appending has to keep up: one record per line, after a cut-off
 * line as well as with several writers at once.
 */
#include "stores/training_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "common/log.h"
#include "stores/memory_store.h"
#include "stores/store_files.h"
#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

using namespace std::chrono;

// Creates the training data folder, because logging an interaction does not do so itself.
class TrainingLogTest : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        StoreHomeTest::SetUp();
        std::filesystem::create_directories(dir());
        // The fraction ends in zeros on purpose of the comparison with kStamp, which expects all
        // nine digits.
        SysNanos t = SysNanos(sys_days(2026y / 3 / 1)) + 9h + 15min + 2s + 123456700ns;
        env_.clock = [t] { return t; };
    }
    std::filesystem::path dir() const { return data() / "training_data"; }
    std::filesystem::path interactions() const { return dir() / "interactions.jsonl"; }
    std::filesystem::path preferences() const { return dir() / "preferences.jsonl"; }
    static constexpr const char* kStamp = "2026-03-01T09:15:02.123456700+00:00";
};

// Quotes, backslashes and control characters are escaped, so a line feed in a message cannot split
// the record; the slash and the non-ASCII characters stay as they are. Empty texts are logged too.
TEST_F(TrainingLogTest, InteractionIsOneCompactLineWithSortedKeys) {
    ASSERT_EQ(training_log_interaction(env_, "a \"q\"\\\n\t\x1b/", "caf\u00e9 \U0001F600", "cloud").value(),
              "logged");
    ASSERT_EQ(training_log_interaction(env_, "", "", "").value(), "logged");
    EXPECT_EQ(
        read(interactions()),
        std::string(R"({"messages":[{"content":"a \"q\"\\\n\t\u001b/","role":"user"},)") +
            "{\"content\":\"caf\u00e9 "
            "\U0001F600\",\"role\":\"assistant\"}],\"source\":\"cloud\",\"timestamp\":\"" +
            kStamp + "\"}\n" +
            R"({"messages":[{"content":"","role":"user"},{"content":"","role":"assistant"}],"source":"","timestamp":")" +
            kStamp + "\"}\n");
    // A newly created log is readable and writable by its owner alone.
    EXPECT_EQ(mode_of(interactions()), 0600u);
}

// A line feed goes in front of the record only if the file has content that does not end in one. A
// final carriage return does not count as an end, so it gets the separator as well.
TEST_F(TrainingLogTest, AppendAfterADamagedLastLineStartsANewLine) {
    struct Case {
        const char* before;
        const char* separator;
    };
    for (auto c : {Case{"", ""}, Case{"{\"whole\":1}\n", ""}, Case{"{\"cut off", "\n"}, Case{"x\r", "\n"}}) {
        write(interactions(), c.before);
        ASSERT_TRUE(training_log_interaction(env_, "u", "a", "local").ok());
        auto text = read(interactions());
        // Skips the earlier bytes, so that record starts with the first byte the call appended.
        auto record = text.substr(std::string(c.before).size());
        EXPECT_EQ(record.rfind(std::string(c.separator) + "{\"messages\"", 0), 0u) << c.before;
        EXPECT_EQ(record.back(), '\n');
        // The new record stands on a line of its own and can be read back despite the damaged text
        // before it.
        EXPECT_EQ(last_logged_prompt(interactions()), "u");
    }
}

// A call looks at the file's last byte before it appends. Long records keep each write in progress
// long enough for another call to look meanwhile; what it sees must never make it start a new line
// of its own.
TEST_F(TrainingLogTest, ParallelCallsAppendOnlyWholeRecords) {
    constexpr int kWriters = 16;
    constexpr int kCallsEach = 4;
    const std::string long_answer(256 * 1024, 'x');
    std::vector<std::thread> writers;
    // The thread captures w by value, since the loop goes on changing it while the thread runs.
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kCallsEach; ++i)
                EXPECT_EQ(training_log_interaction(env_, std::to_string(w), long_answer, "local").value(),
                          "logged");
        });
    for (auto& writer : writers) writer.join();

    const std::string text = read(interactions());
    const auto lines = split_lines(text);
    // 16 writers with 4 calls each make 64 lines; a surplus line feed would add a blank one, and a
    // missing one would join two records.
    ASSERT_EQ(lines.size(), std::size_t{kWriters * kCallsEach});
    for (const auto& line : lines) {
        // With exceptions turned off, a broken line comes back as a discarded value and fails the
        // next check with its first 40 characters shown.
        auto parsed = Json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line.substr(0, 40);
        EXPECT_EQ(parsed["messages"][1]["content"], long_answer);
    }
    EXPECT_EQ(count_file_lines(interactions()), std::size_t{kWriters * kCallsEach});
}

TEST_F(TrainingLogTest, InteractionFailures) {
    // The call has to fail rather than create the folder again.
    std::filesystem::remove_all(dir());
    EXPECT_EQ(training_log_interaction(env_, "u", "a", "local").error(),
              "Cannot open log: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir()));
    EXPECT_EQ(training_log_interaction(no_home_, "u", "a", "local").error(), "No home dir");
}

// Whether a lock request on the file is waiting, as the system lists it in /proc/locks ("->" in
// front of a waiting request); looked for until one shows, for a minute at most.
bool someone_waits_for_a_lock_on(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // The file as /proc/locks names it: device major and minor in hex, then the inode number.
    char name[64];
    // The blanks at both ends keep an inode number such as 123 from matching inside 1234.
    std::snprintf(name, sizeof name, " %02x:%02x:%llu ", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const auto give_up = steady_clock::now() + 60s;
    while (steady_clock::now() < give_up) {
        // Opened anew in each round to get the current list of locks.
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find(" -> ") != std::string::npos && line.find(name) != std::string::npos) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Corrections need their table, which memory_init provides for each test.
class CorrectionTest : public TrainingLogTest {
  protected:
    void SetUp() override {
        TrainingLogTest::SetUp();
        ASSERT_TRUE(memory_init(env_).ok());
    }
    // Takes the message list as JSON text, not as a plain string, so a case can also pass a list
    // of the wrong shape.
    static std::string example(const std::string& messages) {
        return R"({"messages":)" + messages + R"(,"source":"local","timestamp":"t"})";
    }
};

// Without a usable prompt the correction is still stored, but no pair is written and one line
// reports the skip.
TEST_F(CorrectionTest, CorrectionIsPairedWithTheLastInteractionsPrompt) {
    const std::string skip = "[Kivo] DPO: skipping \u2014 no prompt to pair with correction";
    struct Case {
        const char* name;
        std::optional<std::string> log;
        std::optional<std::string> prompt;
    };
    const std::string ok =
        example(R"([{"content":"What is 2+2?","role":"user"},{"content":"5","role":"assistant"}])");
    // A case without a prompt expects the skip. Only the last non-blank line is looked at, so a
    // good line before a broken one does not help, and the first user message decides even if a
    // later one would be usable. A message equal to the placeholder text counts as no prompt.
    const Case cases[] = {
        {"no log", std::nullopt, std::nullopt},
        {"blank lines after the last example",
         example(R"([{"content":"old","role":"user"}])") + "\n" + ok + "\n\n \r\n", "What is 2+2?"},
        {"crlf lines", ok + "\r\n", "What is 2+2?"},
        {"last line not json", ok + "\n{broken\n", std::nullopt},
        {"content not a string", example(R"([{"content":4,"role":"user"},{"content":"x","role":"user"}])"),
         std::nullopt},
        {"first user message wins",
         example(
             R"([{"role":"assistant","content":"a"},{"role":"user","content":"first"},{"role":"user","content":"second"}])"),
         "first"},
        {"no user message", example(R"([{"content":"a","role":"assistant"}])"), std::nullopt},
        {"messages not an array", R"({"messages":{"role":"user"}})", std::nullopt},
        {"not utf-8", ok + "\n\xff\n", std::nullopt},
        {"the placeholder text itself", example(R"([{"content":"[no prompt recovered]","role":"user"}])"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files must be gone, so that an old log supplies no prompt and an old pair is not
        // taken for a new one.
        std::filesystem::remove(interactions());
        std::filesystem::remove(preferences());
        if (c.log) write(interactions(), *c.log);
        CapturedLog log;
        EXPECT_EQ(memory_log_correction(env_, "5", "4").value(), "logged");
        if (!c.prompt) {
            EXPECT_EQ(log.out_lines(), std::vector<std::string>{skip});
            EXPECT_FALSE(std::filesystem::exists(preferences()));
            continue;
        }
        Json pair = Json::object();
        pair["chosen"] = "4";
        pair["prompt"] = *c.prompt;
        pair["rejected"] = "5";
        pair["timestamp"] = kStamp;
        EXPECT_EQ(read(preferences()), pair.dump() + "\n");
        EXPECT_EQ(log.out_lines(),
                  std::vector<std::string>{"[Kivo] DPO preference logged (prompt: " +
                                           c.prompt->substr(0, 30) + "... chosen: 4... rejected: 5...)"});
        EXPECT_TRUE(log.err_lines().empty());
    }
    EXPECT_EQ(memory_get_accuracy(env_).value(), 1.0);
    auto db = Database::open(data() / "memory.db");
    auto count = db->prepare("SELECT COUNT(*) FROM corrections");
    (void)count->step();
    // There are ten cases, and the skipped ones count as well.
    EXPECT_EQ(count->column_int64(0).value(), 10) << "every call stored its correction";
}

// The limit is in characters, not bytes: thirty two-byte letters fill 60 bytes of the prompt, and
// the word after them is cut off.
TEST_F(CorrectionTest, LoggedLineCutsEachTextAtThirtyCharacters) {
    const std::string prompt =
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9tail";
    write(interactions(), example(Json::array({{{"content", prompt}, {"role", "user"}}}).dump()) + "\n");
    CapturedLog log;
    ASSERT_TRUE(memory_log_correction(env_, std::string(40, 'o'), "short").ok());
    EXPECT_EQ(log.out_lines(),
              std::vector<std::string>{"[Kivo] DPO preference logged (prompt: " + prompt.substr(0, 60) +
                                       "... chosen: short... rejected: " + std::string(30, 'o') + "...)"});
    // The pair line itself keeps the whole texts, escaped, as one line.
    auto line = read(preferences());
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(Json::parse(line)["prompt"], prompt);
}

TEST_F(CorrectionTest, PreferenceFailuresAreLoggedAndTheCommandStillAnswers) {
    write(interactions(), example(R"([{"content":"q","role":"user"}])") + "\n");
    // A folder under the file's name makes the open fail, after the correction has already been
    // stored.
    std::filesystem::create_directory(preferences());
    CapturedLog log;
    EXPECT_EQ(memory_log_correction(env_, "o", "c").value(), "logged");
    EXPECT_EQ(log.err_lines(), std::vector<std::string>{
                                   "[Kivo] DPO preference log failed: Cannot open DPO log: Is a directory"});
}

// The insert comes first, and its failure ends the command before the pair is tried, although a
// usable prompt is there.
TEST_F(CorrectionTest, FailedInsertWritesNoPair) {
    write(interactions(), example(R"([{"content":"q","role":"user"}])") + "\n");
    {
        // The inner block closes this connection before the command opens its own.
        auto db = Database::open(data() / "memory.db");
        ASSERT_TRUE(db->exec("DROP TABLE corrections;").ok());
    }
    EXPECT_EQ(memory_log_correction(env_, "o", "c").error(),
              "Correction log error: no such table: corrections");
    EXPECT_FALSE(std::filesystem::exists(preferences()));
    // The text differs from that of the other commands because the missing home is noticed while
    // opening the database.
    EXPECT_EQ(memory_log_correction(no_home_, "o", "c").error(), "Cannot determine home directory");
}

// Both writers live in one process. That works because open-file-description locks belong to the
// opened file, so the two separate opens conflict as two processes would.
TEST_F(CorrectionTest, PairWaitsForAnotherWritersLockAndFollowsItsLine) {
    write(interactions(), example(R"([{"content":"q","role":"user"}])") + "\n");
    // Another writer holds the lock and has appended half a record when we start.
    int fd = ::open(preferences().c_str(), O_RDWR | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    // Zeroing the structure matters: a length of 0 covers the whole file, and this kind of lock
    // requires a process id of 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLKW, &lock), 0);
    ASSERT_EQ(::write(fd, "{\"other\":", 9), 9);

    CapturedLog log;
    std::thread correction([&] { EXPECT_EQ(memory_log_correction(env_, "o", "c").value(), "logged"); });
    // Seeing the request wait proves that the other thread has reached the lock, so the next check
    // does not pass merely because that thread is slow.
    EXPECT_TRUE(someone_waits_for_a_lock_on(preferences())) << "the pair must wait for the lock";
    EXPECT_EQ(read(preferences()), "{\"other\":");
    // Completes the record while the lock is still held; the pair must see this line feed and add
    // none of its own.
    ASSERT_EQ(::write(fd, "1}\n", 3), 3);
    lock.l_type = F_UNLCK;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    correction.join();
    ::close(fd);
    auto lines = read(preferences());
    // The finished line takes 9 + 3 = 12 bytes, and the pair has to begin right after it.
    ASSERT_EQ(lines.substr(0, 12), "{\"other\":1}\n");
    EXPECT_EQ(Json::parse(lines.substr(12))["prompt"], "q");
}

// The pair file follows the same rule as the interaction log: the 14 damaged bytes stay, a line
// feed becomes the 15th, and the new pair can be parsed from there.
TEST_F(CorrectionTest, PairAfterADamagedLastLineStartsANewLine) {
    write(interactions(), example(R"([{"content":"q","role":"user"}])") + "\n");
    write(preferences(), "{\"chosen\":\"cut");
    CapturedLog log;
    ASSERT_TRUE(memory_log_correction(env_, "o", "c").ok());
    auto text = read(preferences());
    ASSERT_EQ(text.substr(0, 15), "{\"chosen\":\"cut\n");
    EXPECT_EQ(Json::parse(text.substr(15))["chosen"], "c");
}

}  // namespace
}  // namespace kivo::stores
