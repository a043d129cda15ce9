/*
 * Keeps the background tasks and their results in memory, each list behind its own mutex, and
 * mirrors each in a JSON file in the home's data folder. The lists are filled once, when the store
 * is loaded. After that a change is made in memory and the whole list is written while the lock is
 * still held, so the saves of a list follow the order of its changes. A save that fails leaves the
 * list in memory as changed, and the next one that succeeds brings the file up to date.
 */
#include "background/store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "common/file.h"
#include "common/home.h"

namespace kivo {
namespace fs = std::filesystem;

namespace {

// The path functions can be given an env that no BackgroundStore has filled in, so an empty home
// falls back here as well.
std::optional<fs::path> home_of(const BackgroundEnv& env) {
    return env.home ? env.home() : home_dir();
}

SysNanos wall_now(const BackgroundEnv& env) {
    return env.wall_clock ? env.wall_clock() : now_utc();
}

// The whole content to a fresh 0600 sibling, synced, then renamed over the file, so the file
// holds either its old or its new content whatever happens in between.
Result<void> replace_file(const BackgroundEnv& env, const fs::path& path, std::string_view content) {
    // In the same folder, so the rename stays within one file system. mkostemp writes the name it
    // chose over the six X.
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    Result<void> done = write_all(fd, content);
    // Synced before the rename; otherwise a crash could leave the final name on content that never
    // reached the disk.
    if (done && ::fsync(fd) != 0) done = err(os_error_text(errno));
    if (::close(fd) != 0 && done) done = err(os_error_text(errno));
    // An error from this hook stops the replacement: the old file stays and the temporary one is
    // removed below.
    if (done && env.before_rename) done = env.before_rename(temporary);
    if (done && ::rename(temporary.c_str(), path.c_str()) != 0) done = err(os_error_text(errno));
    if (!done) {
        ::unlink(temporary.c_str());
        return done;
    }
    // The rename itself is made durable by syncing the folder.
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Moves an unreadable file out of the way; true when nothing is left at the path.
bool move_aside(const BackgroundEnv& env, const fs::path& path) {
    fs::path aside = path.string() + ".unreadable-" + rfc3339_utc(wall_now(env));
    if (::rename(path.c_str(), aside.c_str()) == 0) return true;
    // A file that is already gone leaves the path free too.
    return errno == ENOENT;
}

// Takes no lock, so it has to run before the store is shared with other threads.
template <class T>
void load_list(const BackgroundEnv& env, const Result<fs::path>& path, LockedList<T>& list,
               Result<std::vector<T>> (*reader)(std::string_view)) {
    if (!path) return;
    std::error_code ec;
    // This looks at the link itself, so a link to nowhere counts as present, fails to read and is
    // moved aside.
    if (!fs::exists(fs::symlink_status(*path, ec))) return;
    auto text = read_file_utf8(*path);
    if (text) {
        auto items = reader(*text);
        if (items) {
            list.items = std::move(*items);
            return;
        }
    }
    // Reached when reading or parsing failed. If the move fails too, the flag makes save_list try
    // it again before writing, so the unread content is not replaced by the new list.
    list.file_unreadable = !move_aside(env, *path);
}

// The caller holds list.mutex, since this reads the items and may clear file_unreadable.
template <class T>
void save_list(const BackgroundEnv& env, const Result<fs::path>& path, LockedList<T>& list) {
    if (!path) return;
    if (list.file_unreadable) {
        if (!move_aside(env, *path)) return;
        list.file_unreadable = false;
    }
    (void)replace_file(env, *path, write_json(to_json(list.items), JsonLayout::pretty));
}

}  // namespace

BackgroundEnv BackgroundEnv::system() {
    BackgroundEnv env;
    env.home = [] { return home_dir(); };
    env.wall_clock = [] { return now_utc(); };
    return env;
}

BackgroundStore::BackgroundStore(BackgroundEnv env)
    : env_(std::move(env)),
      tasks_(std::make_shared<LockedList<BackgroundTask>>()),
      results_(std::make_shared<LockedList<TaskResult>>()) {
    // BackgroundRunner::pass calls the clock without a check, and an empty std::function would
    // throw.
    if (!env_.home) env_.home = [] { return home_dir(); };
    if (!env_.wall_clock) env_.wall_clock = [] { return now_utc(); };
}

Result<fs::path> background_tasks_path(const BackgroundEnv& env) {
    auto home = home_of(env);
    if (!home) return err("Cannot determine home directory");
    fs::path dir = data_dir_in(*home);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) {
        if (auto made = create_private_dirs(dir); !made) return err("Cannot create dir: " + made.error());
    }
    return dir / "background_tasks.json";
}

// Creates no folder; loading and record_task_result both go through background_tasks_path first,
// which does.
Result<fs::path> background_results_path(const BackgroundEnv& env) {
    auto home = home_of(env);
    if (!home) return err("Cannot determine home directory");
    return data_dir_in(*home) / "background_results.json";
}

std::shared_ptr<BackgroundStore> load_background_store(BackgroundEnv env) {
    auto store = std::make_shared<BackgroundStore>(std::move(env));
    const BackgroundEnv& e = store->env();
    load_list(e, background_tasks_path(e), *store->tasks(), &read_background_tasks_text);
    load_list(e, background_results_path(e), *store->results(), &read_task_results_text);
    return store;
}

void save_background_tasks(const BackgroundEnv& env, LockedList<BackgroundTask>& list) {
    save_list(env, background_tasks_path(env), list);
}

void save_background_results(const BackgroundEnv& env, LockedList<TaskResult>& list) {
    save_list(env, background_results_path(env), list);
}

// An id that is given is kept without a look for duplicates, so tasks can share one.
std::string add_background_task(BackgroundStore& store, BackgroundTask task) {
    if (task.id.empty()) task.id = generate_task_id(wall_now(store.env()));
    std::string id = task.id;
    auto& list = *store.tasks();
    std::lock_guard lock(list.mutex);
    list.items.push_back(std::move(task));
    save_background_tasks(store.env(), list);
    return id;
}

// The copy lets a pass work through the tasks at length without holding the lock.
std::vector<BackgroundTask> list_background_tasks(BackgroundStore& store) {
    auto& list = *store.tasks();
    std::lock_guard lock(list.mutex);
    return list.items;
}

// Removes every task with the id, whereas enabling and recording touch only the first match.
void remove_background_task(BackgroundStore& store, const std::string& id) {
    auto& list = *store.tasks();
    std::lock_guard lock(list.mutex);
    std::erase_if(list.items, [&](const BackgroundTask& t) { return t.id == id; });
    save_background_tasks(store.env(), list);
}

void set_background_task_enabled(BackgroundStore& store, const std::string& id, bool enabled) {
    auto& list = *store.tasks();
    std::lock_guard lock(list.mutex);
    for (auto& t : list.items) {
        if (t.id == id) {
            t.enabled = enabled;
            break;
        }
    }
    save_background_tasks(store.env(), list);
}

std::vector<TaskResult> take_background_results(BackgroundStore& store) {
    auto& list = *store.results();
    std::lock_guard lock(list.mutex);
    std::vector<TaskResult> taken = std::move(list.items);
    // A moved-from vector has no promised content, so it is emptied before the save writes it.
    list.items.clear();
    save_background_results(store.env(), list);
    return taken;
}

std::vector<TaskResult> peek_background_results(BackgroundStore& store) {
    auto& list = *store.results();
    std::lock_guard lock(list.mutex);
    return list.items;
}

// The two locks are taken one after the other, never together, so there is no lock order to keep.
// The result is added even when its task has been removed meanwhile.
void record_task_result(BackgroundStore& store, const TaskResult& result) {
    {
        auto& list = *store.tasks();
        std::lock_guard lock(list.mutex);
        for (auto& t : list.items) {
            if (t.id == result.task_id) {
                t.last_run = result.timestamp;
                t.last_result = result.success ? "success" : "failed";
                break;
            }
        }
        save_background_tasks(store.env(), list);
    }
    auto& list = *store.results();
    std::lock_guard lock(list.mutex);
    list.items.push_back(result);
    save_background_results(store.env(), list);
}

// Builds an id in the form of a version 4 UUID from the instant alone, so equal instants give
// equal ids. An instant before 1970 counts as 0, which gives 00000000-0000-414f-b678-0005015edfbd.
std::string generate_task_id(SysNanos now) {
    const auto count = now.time_since_epoch().count();
    const std::uint64_t t = count < 0 ? 0 : static_cast<std::uint64_t>(count);
    const std::uint64_t h = t * 6364136223846793005ULL + 1442695040888963407ULL;
    // The multiplication above wraps at 64 bits. The fourth part stays between 8000 and bfff, and
    // h >> 26 has at most 38 bits, so it fits its 12 digits.
    const std::uint64_t parts[] = {t & 0xffffffffU, (t >> 32) & 0xffffU, h & 0xfffU,
                                   0x8000U + ((h >> 12) & 0x3fffU), h >> 26};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-%04" PRIx64 "-%012" PRIx64,
                  parts[0], parts[1], parts[2], parts[3], parts[4]);
    return buf;
}

}  // namespace kivo
