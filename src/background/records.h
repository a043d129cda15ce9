#pragma once
// The scheduler's records: a task (when it runs and what it does), the result of one run and of
// one action; their JSON form and their readers.
//
// Written records carry every key in declared order, an empty optional as null. Readers match keys
// exactly, skip unknown keys, refuse a repeated key, report the first missing required key, and
// also take a record as an array of its fields in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/json_reader.h"
#include "common/result.h"

namespace kivo {

// ---- Schedules -------------------------------------------------------------------------------

struct IntervalSchedule {
    std::uint64_t minutes = 0;
};
// Local time of day; values above 23 or 59 are kept and never match.
struct DailySchedule {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
};
// An RFC 3339 date-time, kept as written and parsed when the runner looks at it.
struct OnceSchedule {
    std::string at;
};
using TaskSchedule = std::variant<IntervalSchedule, DailySchedule, OnceSchedule>;

// ---- Actions ---------------------------------------------------------------------------------

struct RunCommandAction {
    std::string command;
};
struct ReadFileAction {
    std::string path;
};
struct CheckUrlAction {
    std::string url;
    std::uint16_t expect_status = 0;
};
struct GitStatusAction {
    std::string repo_path;
};
struct AskAiAction {
    std::string prompt;
};
// Never carried out; only reported.
struct CustomAction {
    std::string tool;
    Json args;  // any value; objects with their keys in ascending byte order
};
using TaskAction = std::variant<RunCommandAction, ReadFileAction, CheckUrlAction, GitStatusAction,
                                AskAiAction, CustomAction>;

// ---- Records ---------------------------------------------------------------------------------

struct BackgroundTask {
    std::string id;
    std::string name;
    std::string description;
    TaskSchedule schedule;
    std::vector<TaskAction> actions;
    bool enabled = false;
    std::optional<std::string> last_run;     // the timestamp of the last run's result
    std::optional<std::string> last_result;  // "success" or "failed"
};

struct ActionResult {
    std::string action;
    std::string output;
    bool success = false;
};

struct TaskResult {
    std::string task_id;
    std::string task_name;
    std::string timestamp;
    bool success = false;
    std::string summary;
    std::vector<ActionResult> details;
};

// ---- JSON ------------------------------------------------------------------------------------

// The reader kinds (the task kind is the one the command table reads `task` arguments with).
const Kind& task_schedule_kind();
const Kind& task_action_kind();
const Kind& background_task_kind();
const Kind& action_result_kind();
const Kind& task_result_kind();

Json to_json(const TaskSchedule& schedule);
Json to_json(const TaskAction& action);
Json to_json(const BackgroundTask& task);
Json to_json(const ActionResult& result);
Json to_json(const TaskResult& result);
template <class T>
Json to_json(const std::vector<T>& list) {
    Json out = Json::array();
    for (const auto& item : list) out.push_back(to_json(item));
    return out;
}

// Reads an already parsed value (a command argument); the text is the reader's.
Result<BackgroundTask> read_background_task(const Json& value);

// Reads a whole file's text: a JSON array of records.
Result<std::vector<BackgroundTask>> read_background_tasks_text(std::string_view text);
Result<std::vector<TaskResult>> read_task_results_text(std::string_view text);

}  // namespace kivo
