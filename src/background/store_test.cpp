/*
 * Exercises the background store against real files in a per-test data folder: load, change, save,
 * then compare what memory and disk hold. The small helpers build tasks and results and read raw
 * bytes and permission bits, so assertions check the files themselves and not only the store's
 * answers. The fixture's load() fixes the clock, which makes generated ids and moved-aside file
 * names predictable, and can plant a hook that fails a save just before its rename. The cases
 * cover id shape, rewriting on changes, taking and peeking results, reloading, unreadable files,
 * failed saves and a missing home.
 */
#include "background/store.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a mismatch with the expected text, not as an exception.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
// closed before a following load reads it. Existing content is truncated.
void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The mask keeps the permission bits and drops the file type, so a private file compares equal to
// 0600. A failed stat answers 0, which matches neither 0600 nor 0700.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Files in the data folder other than the two lists (temporaries, moved-aside files).
std::vector<std::string> other_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        auto name = e.path().filename().string();
        if (name != "background_tasks.json" && name != "background_results.json") names.push_back(name);
    }
    // Directory iteration has no guaranteed order; sorting lets callers compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

// An empty id is allowed and makes add_background_task generate one.
BackgroundTask task(std::string id, std::string name = "n") {
    BackgroundTask t;
    t.id = std::move(id);
    t.name = std::move(name);
    t.schedule = IntervalSchedule{5};
    t.enabled = true;
    return t;
}

// Its fixed time stamp is what record_task_result should copy into the task's last_run.
TaskResult result(std::string id) {
    return {
        std::move(id), "n", "2030-01-01T00:00:00+00:00", true, "n: all 0 actions completed successfully", {}};
}

class BackgroundStoreFiles : public test::TempHomeTest {
  protected:
    fs::path tasks_file() const { return data_dir() / "background_tasks.json"; }
    fs::path results_file() const { return data_dir() / "background_results.json"; }

    // A store whose clock reads a fixed time, 2026-12-14T12:00:00Z.
    std::shared_ptr<BackgroundStore> load(
        std::function<Result<void>(const fs::path&)> before_rename = nullptr) {
        // Only the clock and the hook are replaced. The home lookup stays the system one, so it
        // has to lead to the fixture's folder for tasks_file() and results_file() to name the
        // files the store writes.
        BackgroundEnv env = BackgroundEnv::system();
        env.wall_clock = [] { return SysNanos(std::chrono::seconds(1797249600)); };
        env.before_rename = std::move(before_rename);
        return load_background_store(env);
    }

    // Shows order and enabled state in one string: a disabled "a" followed by an enabled "a" gives
    // "a- a+ ", trailing space included.
    static std::string ids(const std::vector<BackgroundTask>& tasks) {
        std::string out;
        for (const auto& t : tasks) out += t.id + (t.enabled ? "+" : "-") + " ";
        return out;
    }
};

TEST(BackgroundStoreIds, GeneratedFromTheClock) {
    EXPECT_EQ(generate_task_id(SysNanos(std::chrono::nanoseconds(1700000000000000000LL))),
              "362a0000-9cfe-414f-ac98-00357e8bdfd4");
    // A clock before 1970 counts as 0, so one second before the epoch gives the same id as the
    // epoch itself.
    EXPECT_EQ(generate_task_id(SysNanos(-1s)), "00000000-0000-414f-b678-0005015edfbd");
    EXPECT_EQ(generate_task_id(SysNanos(0s)), "00000000-0000-414f-b678-0005015edfbd");
    auto id = generate_task_id(now_utc());
    ASSERT_EQ(id.size(), 36u);
    // With groups of 8, 4, 4, 4 and 12 digits, index 14 opens the third group (8+1+4+1) and holds
    // the version; index 19 opens the fourth and holds the variant, one of 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

TEST_F(BackgroundStoreFiles, FirstLoadMakesThePrivateFolderAndNoFile) {
    auto store = load();
    EXPECT_TRUE(list_background_tasks(*store).empty());
    EXPECT_TRUE(peek_background_results(*store).empty());
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_TRUE(other_files(data_dir()).empty());
    EXPECT_FALSE(fs::exists(tasks_file()));
    EXPECT_FALSE(fs::exists(results_file()));
}

TEST_F(BackgroundStoreFiles, EveryChangeRewritesItsFile) {
    auto store = load();
    EXPECT_EQ(add_background_task(*store, task("a")), "a");
    // A duplicate id is accepted and appended, not merged or refused.
    EXPECT_EQ(add_background_task(*store, task("a", "second")), "a");
    std::string generated = add_background_task(*store, task(""));
    EXPECT_EQ(generated, "2cb68000-1cfd-414f-8fc0-001a9fb859b7") << "the store's clock makes the id";
    EXPECT_EQ(ids(list_background_tasks(*store)), "a+ a+ " + generated + "+ ");
    EXPECT_EQ(mode_of(tasks_file()), 0600u);
    auto saved = read_background_tasks_text(read_text(tasks_file()));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(ids(*saved), "a+ a+ " + generated + "+ ");

    // The first of two tasks with one id is toggled; both are removed.
    set_background_task_enabled(*store, "a", false);
    EXPECT_EQ(ids(*read_background_tasks_text(read_text(tasks_file()))), "a- a+ " + generated + "+ ");
    remove_background_task(*store, "a");
    EXPECT_EQ(ids(list_background_tasks(*store)), generated + "+ ");
    EXPECT_EQ(read_text(tasks_file()),
              write_json(to_json(list_background_tasks(*store)), JsonLayout::pretty));

    // An unknown id still rewrites the file, unchanged.
    const std::string before = read_text(tasks_file());
    // Deleting the file first proves that the call writes: an untouched file would equal `before`
    // even if nothing had been saved.
    fs::remove(tasks_file());
    set_background_task_enabled(*store, "nobody", true);
    EXPECT_EQ(read_text(tasks_file()), before);
    fs::remove(tasks_file());
    remove_background_task(*store, "nobody");
    EXPECT_EQ(read_text(tasks_file()), before);
    EXPECT_TRUE(other_files(data_dir()).empty());
}

TEST_F(BackgroundStoreFiles, BriefingIsTakenOnceAndPeekedFreely) {
    auto store = load();
    record_task_result(*store, result("gone"));  // no task with that id: both files are written
    EXPECT_EQ(read_text(tasks_file()), "[]");
    EXPECT_EQ(mode_of(results_file()), 0600u);
    const std::string one = read_text(results_file());
    // With the file gone, a peek that saved would bring it back.
    fs::remove(results_file());
    EXPECT_EQ(peek_background_results(*store).size(), 1u);
    EXPECT_EQ(peek_background_results(*store).size(), 1u);
    EXPECT_FALSE(fs::exists(results_file())) << "peeking writes nothing";

    // The taken list must serialize to the same bytes the store wrote when the result was
    // recorded.
    EXPECT_EQ(write_json(to_json(take_background_results(*store)), JsonLayout::pretty), one);
    EXPECT_EQ(read_text(results_file()), "[]");
    EXPECT_TRUE(take_background_results(*store).empty());
    EXPECT_EQ(read_text(results_file()), "[]");
}

TEST_F(BackgroundStoreFiles, ListsSurviveALoad) {
    {
        // This store dies with the block, so the second load can get its lists only from disk.
        auto store = load();
        auto t = task("a");
        t.actions = {RunCommandAction{"echo hi"}, CustomAction{"tool", Json{{"k", 1}}}};
        add_background_task(*store, t);
        record_task_result(*store, result("a"));
    }
    auto store = load();
    auto tasks = list_background_tasks(*store);
    ASSERT_EQ(tasks.size(), 1u);
    // Recording the result updated the task as well, and that change reached the task file.
    EXPECT_EQ(tasks[0].last_run, "2030-01-01T00:00:00+00:00");
    EXPECT_EQ(tasks[0].last_result, "success");
    EXPECT_EQ(tasks[0].actions.size(), 2u);
    EXPECT_EQ(peek_background_results(*store).size(), 1u);
}

// A file that is there but does not read as a list loads as an empty list; it is moved aside
// whole, so the next save cannot destroy what it held.
TEST_F(BackgroundStoreFiles, UnreadableFileIsMovedAsideNotOverwritten) {
    const std::string good_tasks =
        write_json(to_json(std::vector<BackgroundTask>{task("a")}), JsonLayout::pretty);
    const std::string good_results =
        write_json(to_json(std::vector<TaskResult>{result("a")}), JsonLayout::pretty);
    const std::string aside_name = ".unreadable-2026-12-14T12:00:00+00:00";
    // One pair of file contents, with flags telling whether each file loads as a list of one item
    // or is rejected whole.
    struct Case {
        const char* what;
        std::string tasks, results;
        bool tasks_load, results_load;
    };
    // Rejection is all or nothing: one malformed element empties the whole result list. Each file
    // is judged alone, so a bad task file leaves good results loaded.
    const Case cases[] = {
        {"both good", good_tasks, good_results, true, true},
        {"byte-order mark", "\xEF\xBB\xBF" + good_tasks, good_results, false, true},
        {"text after the array", good_tasks + " x", good_results, false, true},
        {"white space around", " \r\n\t" + good_tasks + "\n ", good_results, true, true},
        {"not UTF-8", "[\"\xff\"]", good_results, false, true},
        {"one malformed result", good_tasks, R"([{"task_id":"a"}])", true, false},
        {"an object, not an array", "{}", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; otherwise files moved aside by the previous case
        // would be counted here.
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        write_text(tasks_file(), c.tasks);
        write_text(results_file(), c.results);
        auto store = load();
        EXPECT_EQ(list_background_tasks(*store).size(), c.tasks_load ? 1u : 0u);
        EXPECT_EQ(peek_background_results(*store).size(), c.results_load ? 1u : 0u);
        std::vector<std::string> aside;
        if (!c.tasks_load) aside.push_back("background_tasks.json" + aside_name);
        if (!c.results_load) aside.push_back("background_results.json" + aside_name);
        std::sort(aside.begin(), aside.end());
        ASSERT_EQ(other_files(data_dir()), aside);
        if (!c.tasks_load) {
            // "background_results..." sorts before "background_tasks...", so the last name is the
            // task file's whether one or two files were moved.
            EXPECT_EQ(read_text(data_dir() / aside.back()), c.tasks);
        }
        // Saving again writes the new list and leaves the moved file as it was.
        add_background_task(*store, task("b"));
        take_background_results(*store);
        // The same names as before mean that the saves neither moved a file a second time nor left
        // a temporary behind.
        EXPECT_EQ(other_files(data_dir()), aside);
        if (!c.tasks_load) {
            EXPECT_EQ(read_text(data_dir() / aside.back()), c.tasks);
        }
    }
}

TEST_F(BackgroundStoreFiles, FailureBeforeTheRenameKeepsThePreviousFile) {
    bool fail = false;
    // `fail` is captured by reference, so flipping it later changes how this same store's saves
    // end. The hook runs for saves of both lists.
    auto store = load([&](const fs::path& temporary) -> Result<void> {
        // The new content is complete and private before it takes the file's place.
        EXPECT_EQ(mode_of(temporary), 0600u);
        if (fail) return err("disk gone");
        return {};
    });
    add_background_task(*store, task("a"));
    record_task_result(*store, result("a"));
    const std::string tasks_before = read_text(tasks_file());
    const std::string results_before = read_text(results_file());

    // From here both saves stop before the rename: the task list grows and the result list empties
    // in memory only.
    fail = true;
    add_background_task(*store, task("b"));
    take_background_results(*store);
    EXPECT_EQ(read_text(tasks_file()), tasks_before);
    EXPECT_EQ(read_text(results_file()), results_before);
    EXPECT_TRUE(other_files(data_dir()).empty()) << "no temporary file is left";
    EXPECT_EQ(list_background_tasks(*store).size(), 2u) << "memory keeps the change";

    fail = false;
    // A save writes the whole list, so the next one that succeeds also brings in "b", whose own
    // save was dropped.
    set_background_task_enabled(*store, "b", false);
    EXPECT_EQ(read_background_tasks_text(read_text(tasks_file()))->size(), 2u);
}

TEST_F(BackgroundStoreFiles, NoHomeOrNoDataFolder) {
    BackgroundEnv no_home = BackgroundEnv::system();
    no_home.home = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(background_tasks_path(no_home).error(), "Cannot determine home directory");
    EXPECT_EQ(background_results_path(no_home).error(), "Cannot determine home directory");
    // Without a home there is no path to read or write, yet loading still gives a usable store
    // that lives in memory.
    auto store = load_background_store(no_home);
    EXPECT_EQ(add_background_task(*store, task("a")), "a");
    EXPECT_EQ(list_background_tasks(*store).size(), 1u);

    // A home that is a file: the data folder cannot be made there.
    write_text(home() / "file", "");
    BackgroundEnv file_home = BackgroundEnv::system();
    // The home path exists but is a regular file, so creating a folder beneath it fails with the
    // system's "Not a directory".
    file_home.home = [this] { return std::optional<fs::path>(home() / "file"); };
    EXPECT_EQ(background_tasks_path(file_home).error(), "Cannot create dir: Not a directory");
    auto other = load_background_store(file_home);
    add_background_task(*other, task("a"));
    record_task_result(*other, result("a"));
    // Neither list can be saved here, but the recorded result is still kept in memory.
    EXPECT_EQ(peek_background_results(*other).size(), 1u);
}

}  // namespace
}  // namespace kivo
