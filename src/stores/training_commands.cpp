/*
 * Answers the check, start and status commands of local fine-tuning from outside programs and from
 * files under the home folder. Check and start run short probes in the caller's child environment,
 * each under a time limit, and count lines of training data; check reports a shortfall in its
 * reply, while start makes it an error and otherwise launches the script without waiting for it.
 * Status reads the log and adapter folders alone. Each command tests for a home folder first,
 * because the code after that dereferences it.
 */
#include "stores/training_commands.h"

#include <sys/stat.h>

#include <optional>

#include "common/file.h"
#include "common/home.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"
#include "stores/store_files.h"
#include "stores/training_log.h"

namespace kivo::stores {
namespace {

// Runs a probe to its end within the limit; a probe that cannot start or outlives its limit (its
// process group is then killed and reaped) counts as failed.
std::optional<CaptureResult> run_probe(const StoreEnv& env, std::string program,
                                       std::vector<std::string> args, std::chrono::milliseconds limit) {
    ProcessSpec spec;
    spec.program = std::move(program);
    spec.args = std::move(args);
    spec.env = env.child_env;
    // A probe may start children of its own; with a separate group the kill at the deadline
    // reaches them too.
    spec.own_process_group = true;
    CaptureOptions options;
    options.timeout = limit;
    options.on_deadline = OnDeadline::kill;
    options.max_bytes = 64 * 1024;  // only the status code's few bytes matter
    auto result = run_and_capture(spec, options);
    if (!result || result->timed_out) return std::nullopt;
    return std::move(result).value();
}

// python3 performs the import itself, so the package has to load without error, not merely be
// present.
bool mlx_importable(const StoreEnv& env) {
    auto probe = run_probe(env, "python3", {"-c", "import mlx_lm"}, env.python_probe_limit);
    return probe && probe->status.success();
}

// The printed status code alone decides, not curl's exit status: 200 with blanks around it is a
// yes, 404 or no output a no.
bool model_server_answers(const StoreEnv& env) {
    auto probe = run_probe(env, "curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", env.model_list_url},
                           env.tool_probe_limit);
    return probe && trim_unicode(lossy_utf8(probe->out)) == "200";
}

bool lora_on_path(const StoreEnv& env) {
    auto probe = run_probe(env, "which", {"mlx_lm.lora"}, env.tool_probe_limit);
    return probe && probe->status.success();
}

// Follows links, so a dangling one does not count, while a folder or an unreadable file of that
// name does.
bool has_metadata(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Takes the first place that exists, so a copy under Code hides one in the data folder, and that
// one hides a copy in the working folder. The caller must have checked env.home.
std::optional<std::filesystem::path> find_training_script(const StoreEnv& env) {
    const auto& home = *env.home;
    std::filesystem::path cwd = env.working_dir;
    if (cwd.empty()) {
        // If this lookup fails, cwd stays empty and the last candidate becomes a relative path.
        std::error_code ec;
        cwd = std::filesystem::current_path(ec);
    }
    const std::filesystem::path candidates[] = {
        home / "Code" / "kivo" / "agent" / "auto_train.sh",
        home / "Code" / "ormel" / "agent" / "auto_train.sh",
        data_dir_in(home) / "auto_train.sh",
        cwd / "agent" / "auto_train.sh",
    };
    for (const auto& candidate : candidates) {
        if (has_metadata(candidate)) return candidate;
    }
    return std::nullopt;
}

struct LogFile {
    std::filesystem::path path;
    std::optional<SysNanos> modified;
};

std::optional<SysNanos> modification_time(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return SysNanos(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

// The newest entry named *.log; a later entry in the listing wins a tie, and one without a
// readable time ranks below every entry with one.
std::optional<LogFile> newest_log_file(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::optional<LogFile> candidate;
    // A failed step also ends the listing, and the best entry seen so far is still returned.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        auto name = lossy_utf8(it->path().filename().native());
        // The match is case-sensitive, and a file named just .log passes with its four characters.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0) continue;
        LogFile entry{it->path(), modification_time(it->path())};
        // An entry loses only to a candidate with a strictly later time, or by having no time when
        // the candidate has one. For times 5, 7, 7 the second 7 is kept.
        bool older =
            candidate && candidate->modified && (!entry.modified || *entry.modified < *candidate->modified);
        if (!older) candidate = std::move(entry);
    }
    return candidate;
}

std::string tail_lines(std::string_view text, std::size_t count) {
    auto lines = split_lines(text);
    std::size_t first = lines.size() > count ? lines.size() - count : 0;
    std::string tail;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) tail += '\n';
        tail.append(lines[i]);
    }
    return tail;
}

std::size_t count_entries(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    std::size_t count = 0;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++count;
    return count;
}

}  // namespace

Result<Json> training_check(const StoreEnv& env) {
    if (!env.home) return err("No home dir");
    bool mlx_available = mlx_importable(env);
    bool ollama_running = model_server_answers(env);
    auto dir = training_data_dir(*env.home);
    std::size_t examples = count_file_lines(dir / "interactions.jsonl");
    std::size_t preferences = count_file_lines(dir / "preferences.jsonl");
    bool sft = examples >= kMinExamples;
    bool dpo = preferences >= kMinPreferencePairs;
    Json modes = Json::object();
    modes["dpo"] = dpo;
    modes["sft"] = sft;
    Json reply = Json::object();
    reply["dpoReady"] = dpo;
    reply["exampleCount"] = examples;
    reply["minExamples"] = kMinExamples;
    reply["mlxAvailable"] = mlx_available;
    reply["ollamaRunning"] = ollama_running;
    reply["preferenceCount"] = preferences;
    // Preference pairs play no part here: 30 examples and 0 pairs can be ready while dpoReady is
    // false.
    reply["ready"] = mlx_available && ollama_running && sft;
    reply["trainingModes"] = std::move(modes);
    return reply;
}

Result<Json> training_start(const StoreEnv& env) {
    if (!env.home) return err("No home dir");
    // The first gate that fails gives the answer, and the log folder is created only after all of
    // them have passed.
    if (!lora_on_path(env)) return err("MLX not installed. Run: pip3 install mlx-lm");
    std::size_t examples = count_file_lines(training_data_dir(*env.home) / "interactions.jsonl");
    // 29 examples are refused, 30 pass. The message spells the number out, so it has to change
    // together with kMinExamples.
    if (examples < kMinExamples)
        return err(format_text(
            "Need at least 30 training examples, have {}. Keep chatting with Kivo to generate more data.",
            examples));
    auto script = find_training_script(env);
    if (!script) return err("auto_train.sh not found. Copy it to ~/.kivo/auto_train.sh");
    (void)create_private_dirs(data_dir_in(*env.home) / "training_logs");
    ProcessSpec spec;
    spec.program = "bash";
    spec.args = {script->string()};
    spec.env = env.child_env;
    // The run outlives the reply; the background reaper collects it when it ends.
    auto pid = spawn_detached(spec);
    if (!pid) return err(format_text("Failed to start training: {}", pid.error()));
    log_out(format_text("[Kivo] Training started (pid {}), {} examples", *pid, examples));
    Json reply = Json::object();
    reply["exampleCount"] = examples;
    reply["pid"] = static_cast<std::uint64_t>(*pid);
    reply["started"] = true;
    return reply;
}

Result<Json> training_status(const StoreEnv& env) {
    if (!env.home) return err("No home dir");
    auto data = data_dir_in(*env.home);
    std::string last_trained = "never";
    std::string log_tail = "No training logs found.";
    if (auto log = newest_log_file(data / "training_logs")) {
        // An existing log without a readable time gives "unknown"; "never" is left for no log at
        // all.
        last_trained = log->modified ? rfc3339_utc(*log->modified) : "unknown";
        log_tail = tail_lines(read_file_utf8(log->path).value_or(""), 20);
    }
    Json reply = Json::object();
    reply["adapterCount"] = count_entries(data / "adapters");
    reply["lastTrained"] = last_trained;
    reply["logTail"] = log_tail;
    return reply;
}

}  // namespace kivo::stores
