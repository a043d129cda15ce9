#pragma once
// The scheduler's state: the task list and the result list (the briefing), each behind its own
// lock, mirrored into background_tasks.json and background_results.json in the data folder.
//
// Each list's lock is held over a whole operation, its file write included, and no operation
// holds both. Files are written whole to a 0600 temporary sibling, synced and renamed over the
// old one; a file that exists but cannot be read as a list is moved aside
// ("<name>.unreadable-<UTC time>") before anything is saved over it. Failed saves are dropped:
// the lists in memory stay as changed.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "background/records.h"
#include "common/endpoints.h"
#include "common/result.h"
#include "common/time.h"

namespace kivo {

// What the scheduler takes from its surroundings; tests replace parts of it.
struct BackgroundEnv {
    // The user's home folder, looked up on every use.
    std::function<std::optional<std::filesystem::path>()> home;
    // The wall clock: generated ids and the time stamps of results.
    std::function<SysNanos()> wall_clock;
    // Where ask_ai sends its chat request, and its limit for the whole exchange.
    std::string model_chat_url = "http://127.0.0.1:" + std::to_string(kModelServerPort) + "/api/chat";
    std::chrono::milliseconds model_limit = std::chrono::seconds(120);
    // Runs after a file's temporary sibling is written and synced, before the rename; an error
    // ends the save there (the temporary file is removed). For tests.
    std::function<Result<void>(const std::filesystem::path& temporary)> before_rename;

    // The home folder, the clock and the model server of this machine.
    static BackgroundEnv system();
};

template <class T>
struct LockedList {
    std::mutex mutex;
    std::vector<T> items;
    // The file held something that could not be read and is still in place: it has to be moved
    // aside before this list may be written over it.
    bool file_unreadable = false;
};

class BackgroundStore {
  public:
    // Empty lists; nothing is read or written.
    BackgroundStore() : BackgroundStore(BackgroundEnv::system()) {}
    explicit BackgroundStore(BackgroundEnv env);

    const BackgroundEnv& env() const { return env_; }
    // The two shared lists; the runner keeps its own handles to them.
    const std::shared_ptr<LockedList<BackgroundTask>>& tasks() const { return tasks_; }
    const std::shared_ptr<LockedList<TaskResult>>& results() const { return results_; }

  private:
    BackgroundEnv env_;
    std::shared_ptr<LockedList<BackgroundTask>> tasks_;
    std::shared_ptr<LockedList<TaskResult>> results_;
};

// ~/.kivo/background_tasks.json, making the data folder (0700) when nothing is at its place;
// "Cannot determine home directory" or "Cannot create dir: {}".
Result<std::filesystem::path> background_tasks_path(const BackgroundEnv& env);
// ~/.kivo/background_results.json; creates nothing.
Result<std::filesystem::path> background_results_path(const BackgroundEnv& env);

// Reads both files once; a missing or unreadable file gives an empty list. Never fails.
std::shared_ptr<BackgroundStore> load_background_store(BackgroundEnv env = BackgroundEnv::system());

// Write the list's file; the caller holds the list's lock. Failures are dropped.
void save_background_tasks(const BackgroundEnv& env, LockedList<BackgroundTask>& list);
void save_background_results(const BackgroundEnv& env, LockedList<TaskResult>& list);

// An empty id gets a generated one; appends the task and saves. Answers the id.
std::string add_background_task(BackgroundStore& store, BackgroundTask task);
std::vector<BackgroundTask> list_background_tasks(BackgroundStore& store);
// Removes every task with the id and saves (also when none had it).
void remove_background_task(BackgroundStore& store, const std::string& id);
// Sets `enabled` on the first task with the id and saves (also when none had it).
void set_background_task_enabled(BackgroundStore& store, const std::string& id, bool enabled);
// Answers the results and empties the list, saving "[]".
std::vector<TaskResult> take_background_results(BackgroundStore& store);
std::vector<TaskResult> peek_background_results(BackgroundStore& store);

// Records a finished run: `last_run` and `last_result` on the first task with its id, the task
// file saved (also when the task is gone); then the result appended and the result file saved.
void record_task_result(BackgroundStore& store, const TaskResult& result);

// A version-4-shaped id made from the clock alone (nanoseconds since the epoch, 0 before it).
std::string generate_task_id(SysNanos now);

}  // namespace kivo
