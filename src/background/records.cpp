/*
 * Converts background tasks and run results to JSON and back. Reading takes two steps: the kinds
 * describe the accepted shape, the common reader checks the input against one and gives either a
 * value or an error text, and the converters in the unnamed namespace then pick fields out of the
 * accepted value by name. Writing goes through the to_json overloads, which set the same keys in
 * the same order. Each key is thus spelled in a kind, a converter and a writer, and the three have
 * to change together.
 */
#include "background/records.h"

#include "common/overloaded.h"

namespace kivo {
namespace {

// Null becomes an empty optional. task_from fetches these fields with at(), so a key the input
// left out must already stand in the accepted value as null.
std::optional<std::string> optional_text(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// Both branches are spelled as Json so that the conditional has one type. An empty optional gives
// JSON null, which keeps the key in the written record.
Json optional_json(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// The converters below take values a kind has already accepted, so their shapes are known.

TaskSchedule schedule_from(const Json& v) {
    // A reference into v, not a copy, so it is good only as long as v is.
    const auto& type = v.at("type").get_ref<const std::string&>();
    if (type == "interval") return IntervalSchedule{v.at("minutes").get<std::uint64_t>()};
    if (type == "daily")
        return DailySchedule{v.at("hour").get<std::uint8_t>(), v.at("minute").get<std::uint8_t>()};
    // No test for "once": the kind lets three tags through and two are handled above. A fourth tag
    // added to the kind alone would end up here and be searched for `at`.
    return OnceSchedule{v.at("at").get<std::string>()};
}

TaskAction action_from(const Json& v) {
    const auto& type = v.at("type").get_ref<const std::string&>();
    if (type == "run_command") return RunCommandAction{v.at("command").get<std::string>()};
    if (type == "read_file") return ReadFileAction{v.at("path").get<std::string>()};
    if (type == "check_url") {
        // The narrowing to 16 bits loses nothing because the kind has already refused larger
        // numbers, 65536 for one.
        return CheckUrlAction{v.at("url").get<std::string>(), v.at("expect_status").get<std::uint16_t>()};
    }
    if (type == "git_status") return GitStatusAction{v.at("repo_path").get<std::string>()};
    if (type == "ask_ai") return AskAiAction{v.at("prompt").get<std::string>()};
    // What remains is the custom action. Its arguments are copied because v is const and sort_keys
    // works in place: {"b":1,"a":[2.5,-3]} is kept as {"a":[2.5,-3],"b":1}.
    Json args = v.at("args");
    sort_keys(args);
    return CustomAction{v.at("tool").get<std::string>(), std::move(args)};
}

// Looks fields up by name even if the input was the array form, so it depends on the reader having
// turned that into an object first. Actions keep their input order.
BackgroundTask task_from(const Json& v) {
    BackgroundTask t;
    t.id = v.at("id").get<std::string>();
    t.name = v.at("name").get<std::string>();
    t.description = v.at("description").get<std::string>();
    t.schedule = schedule_from(v.at("schedule"));
    for (const auto& a : v.at("actions")) t.actions.push_back(action_from(a));
    t.enabled = v.at("enabled").get<bool>();
    t.last_run = optional_text(v.at("last_run"));
    t.last_result = optional_text(v.at("last_result"));
    return t;
}

ActionResult action_result_from(const Json& v) {
    // Filled by position: action and output are both strings, so swapping them here or in the
    // struct would still compile.
    return {v.at("action").get<std::string>(), v.at("output").get<std::string>(),
            v.at("success").get<bool>()};
}

TaskResult task_result_from(const Json& v) {
    TaskResult r;
    r.task_id = v.at("task_id").get<std::string>();
    r.task_name = v.at("task_name").get<std::string>();
    r.timestamp = v.at("timestamp").get<std::string>();
    r.success = v.at("success").get<bool>();
    r.summary = v.at("summary").get<std::string>();
    for (const auto& d : v.at("details")) r.details.push_back(action_result_from(d));
    return r;
}

// Reads all or nothing: one refused element fails the whole list, and conversion starts only after
// the full text has been accepted. The types don't tie element to convert, so the caller must pass
// the kind that belongs to the converter.
template <class T>
Result<std::vector<T>> read_list_text(std::string_view text, const Kind& element, T (*convert)(const Json&)) {
    auto read = read_json_as(text, kinds::list(element));
    // The error is moved into a new Result because the reader's Result holds a different value
    // type.
    if (!read) return err(std::move(read).error());
    std::vector<T> out;
    out.reserve(read->size());
    for (const auto& item : *read) out.push_back(convert(item));
    return out;
}

}  // namespace

const Kind& task_schedule_kind() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held. Being local, it is also ready when another kind's initializer asks for it, whatever
    // the order of the source files.
    static const Kind kind = kinds::tagged(
        "TaskSchedule", {
                            {"interval", "Interval", {{"minutes", kinds::u64()}}},
                            {"daily", "Daily", {{"hour", kinds::u8()}, {"minute", kinds::u8()}}},
                            {"once", "Once", {{"at", kinds::text()}}},
                        });
    return kind;
}

const Kind& task_action_kind() {
    // The order inside an entry matters as well as the names: the array form ["check_url","u",200]
    // is matched by position after the tag. The second name is the one shown in messages, as in
    // TaskAction::RunCommand.
    static const Kind kind = kinds::tagged(
        "TaskAction",
        {
            {"run_command", "RunCommand", {{"command", kinds::text()}}},
            {"read_file", "ReadFile", {{"path", kinds::text()}}},
            {"check_url", "CheckUrl", {{"url", kinds::text()}, {"expect_status", kinds::u16()}}},
            {"git_status", "GitStatus", {{"repo_path", kinds::text()}}},
            {"ask_ai", "AskAi", {{"prompt", kinds::text()}}},
            {"custom", "Custom", {{"tool", kinds::text()}, {"args", kinds::any()}}},
        });
    return kind;
}

const Kind& background_task_kind() {
    // Only the last two fields may be left out of an object. The array form has no names to go by
    // and needs all eight elements.
    static const Kind kind = kinds::record("BackgroundTask", {
                                                                 {"id", kinds::text()},
                                                                 {"name", kinds::text()},
                                                                 {"description", kinds::text()},
                                                                 {"schedule", task_schedule_kind()},
                                                                 {"actions", kinds::list(task_action_kind())},
                                                                 {"enabled", kinds::boolean()},
                                                                 optional_field("last_run", kinds::text()),
                                                                 optional_field("last_result", kinds::text()),
                                                             });
    return kind;
}

const Kind& action_result_kind() {
    static const Kind kind = kinds::record("ActionResult", {
                                                               {"action", kinds::text()},
                                                               {"output", kinds::text()},
                                                               {"success", kinds::boolean()},
                                                           });
    return kind;
}

const Kind& task_result_kind() {
    static const Kind kind = kinds::record("TaskResult", {
                                                             {"task_id", kinds::text()},
                                                             {"task_name", kinds::text()},
                                                             {"timestamp", kinds::text()},
                                                             {"success", kinds::boolean()},
                                                             {"summary", kinds::text()},
                                                             {"details", kinds::list(action_result_kind())},
                                                         });
    return kind;
}

Json to_json(const TaskSchedule& schedule) {
    Json out = Json::object();
    // One lambda for each alternative: a schedule type added to the variant won't compile until it
    // is handled here. The strings must equal the kind's tags, or written records could not be
    // read back.
    std::visit(Overloaded{
                   [&](const IntervalSchedule& s) {
                       out["type"] = "interval";
                       out["minutes"] = s.minutes;
                   },
                   [&](const DailySchedule& s) {
                       out["type"] = "daily";
                       out["hour"] = s.hour;
                       out["minute"] = s.minute;
                   },
                   [&](const OnceSchedule& s) {
                       out["type"] = "once";
                       out["at"] = s.at;
                   },
               },
               schedule);
    return out;
}

Json to_json(const TaskAction& action) {
    Json out = Json::object();
    std::visit(Overloaded{
                   [&](const RunCommandAction& a) {
                       out["type"] = "run_command";
                       out["command"] = a.command;
                   },
                   [&](const ReadFileAction& a) {
                       out["type"] = "read_file";
                       out["path"] = a.path;
                   },
                   [&](const CheckUrlAction& a) {
                       out["type"] = "check_url";
                       out["url"] = a.url;
                       out["expect_status"] = a.expect_status;
                   },
                   [&](const GitStatusAction& a) {
                       out["type"] = "git_status";
                       out["repo_path"] = a.repo_path;
                   },
                   [&](const AskAiAction& a) {
                       out["type"] = "ask_ai";
                       out["prompt"] = a.prompt;
                   },
                   [&](const CustomAction& a) {
                       out["type"] = "custom";
                       out["tool"] = a.tool;
                       // Written as held, with no sorting here; the key order comes from
                       // action_from when the action was read.
                       out["args"] = a.args;
                   },
               },
               action);
    return out;
}

Json to_json(const BackgroundTask& task) {
    Json out = Json::object();
    out["id"] = task.id;
    out["name"] = task.name;
    out["description"] = task.description;
    out["schedule"] = to_json(task.schedule);
    // Picks the vector template, which calls the TaskAction overload for each item; an empty list
    // is written as [].
    out["actions"] = to_json(task.actions);
    out["enabled"] = task.enabled;
    out["last_run"] = optional_json(task.last_run);
    out["last_result"] = optional_json(task.last_result);
    return out;
}

Json to_json(const ActionResult& result) {
    Json out = Json::object();
    out["action"] = result.action;
    out["output"] = result.output;
    out["success"] = result.success;
    return out;
}

Json to_json(const TaskResult& result) {
    Json out = Json::object();
    out["task_id"] = result.task_id;
    out["task_name"] = result.task_name;
    out["timestamp"] = result.timestamp;
    out["success"] = result.success;
    out["summary"] = result.summary;
    out["details"] = to_json(result.details);
    return out;
}

// For a value that is already parsed. The kind check comes first, since task_from relies on it for
// present keys and number ranges.
Result<BackgroundTask> read_background_task(const Json& value) {
    auto read = read_value_as(value, background_task_kind());
    if (!read) return err(std::move(read).error());
    return task_from(*read);
}

Result<std::vector<BackgroundTask>> read_background_tasks_text(std::string_view text) {
    return read_list_text(text, background_task_kind(), &task_from);
}

Result<std::vector<TaskResult>> read_task_results_text(std::string_view text) {
    return read_list_text(text, task_result_kind(), &task_result_from);
}

}  // namespace kivo
