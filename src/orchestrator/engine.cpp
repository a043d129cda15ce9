/*
 * Answers a request by having the model split it into subtasks, running these in parallel, and
 * having the model merge their results. A quick probe of the model server comes first. If the
 * split fails, a single agent answers the whole request instead; if the merge fails, the raw
 * results become the answer. A split run is entered in the registry twice under one task id, first
 * as running and then as finished, and the registry's mutex lets other threads look it up
 * meanwhile.
 */
#include "orchestrator/engine.h"

#include <cstdio>
#include <exception>
#include <future>
#include <utility>

#include "common/http.h"
#include "common/log.h"
#include "common/text.h"
#include "common/thread_pool.h"
#include "orchestrator/tool_loop.h"

namespace kivo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The keys asked for here are the ones read_decomposition has to find, so the two change together.
// The text is sent as it stands and not passed through format_text, since it contains literal
// braces.
constexpr std::string_view kDecompositionPrompt =
    "You are a task orchestrator. Break this user request into 2-5 independent subtasks that can run in "
    "parallel. "
    "Each subtask should be self-contained and completable by a single agent.\n\n"
    "Available tools: read_file, list_files, search_code, run_command, git_status, write_file\n\n"
    "Return ONLY valid JSON, no markdown fences, no explanation:\n"
    R"({"subtasks": [{"description": "...", "tools": ["read_file", "search_code"], "requires_cloud": false}, ...], )"
    R"("synthesis_prompt": "Combine results about..."})";

constexpr std::string_view kSingleAgentPrompt =
    "You are Kivo, a helpful AI assistant. Provide a thorough, well-structured response.";

OllamaChatMessage plain(std::string role, std::string content) {
    return {std::move(role), std::move(content), std::nullopt};
}

// The steady clock never goes back, so the difference is not negative and the cast to unsigned is
// sound.
std::uint64_t elapsed_ms(SteadyClock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

// Has its own short limit, 2 seconds by default against 120 for a chat, so that an absent server
// is noticed early. A reply outside 200-299 counts as not alive, just like no reply.
bool model_server_alive(const OrchestratorConfig& config) {
    HttpRequest request;
    request.url = config.model_server + "/api/tags";
    request.total_limit = config.liveness_limit;
    auto sent = http_send(request);
    return sent && sent->status >= 200 && sent->status <= 299;
}

struct Decomposition {
    std::string task_id;
    std::vector<SubTask> subtasks;
    std::string synthesis_prompt;
};

// Each failure on the way (the chat, finding JSON in the reply, reading it, an empty list) is
// returned as text, which run_orchestration hands to the single agent as the reason. Rejecting an
// empty list means run_workers has at least one subtask to start.
Result<Decomposition> decompose(const std::string& request, const OrchestratorConfig& config) {
    auto reply = ollama_chat(
        config, {plain("system", std::string(kDecompositionPrompt)), plain("user", request)}, 0.3f, 4096);
    if (!reply) return err(std::move(reply).error());
    auto extracted = extract_json(*reply);
    if (!extracted) return err(std::move(extracted).error());
    auto output = read_decomposition(*extracted);
    if (!output)
        return err(
            format_text("Failed to parse decomposition JSON: {}. Raw: {}", output.error(), *extracted));
    if (output->subtasks.empty()) return err("Decomposition returned zero subtasks");
    Decomposition d;
    // The task id must exist first, as each subtask's id is built from it.
    d.task_id = generate_task_id();
    d.subtasks = build_subtasks(std::move(output->subtasks), d.task_id);
    d.synthesis_prompt = std::move(output->synthesis_prompt);
    return d;
}

// Wraps one agent's answer in the same result type as a split run, with a single completed subtask
// named after the task id plus "-single". It takes no registry, so the result reaches only the
// caller.
Result<OrchestrationResult> run_single_agent(const std::string& request, const std::string& reason,
                                             const OrchestratorConfig& config) {
    const auto start = SteadyClock::now();
    const std::string task_id = generate_task_id();
    log_out(format_text("[Orchestrator] Decomposition failed ({}), falling back to single agent", reason));
    auto answer = run_tool_loop({plain("system", std::string(kSingleAgentPrompt)), plain("user", request)},
                                {0.7f, 8192, 5}, config);
    if (!answer) return err(std::move(answer).error());
    OrchestrationResult result;
    result.task_id = task_id;
    // The answer is copied into the subtask here and moved into the final response below; the
    // other way round, the subtask would be left with a moved-from string.
    result.subtask_results.push_back(
        {task_id + "-single", request, {}, false, TaskStatus::completed, *answer});
    result.final_response = std::move(*answer);
    result.agents_used = 1;
    result.duration_ms = elapsed_ms(start);
    return result;
}

// The error goes into the result text, so it shows up among the agent results. With `why` as "task
// panicked: x" it reads "Task execution panicked: task panicked: x". The id is a fixed "error",
// not that of the subtask it replaces.
SubTask failed_task(std::string why) {
    return {"error", "Task panicked",    {},
            false,   TaskStatus::failed, format_text("Task execution panicked: {}", why)};
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// Has no failure of its own to return: a worker that throws becomes a failed subtask, and a failed
// synthesis becomes a fallback text. The stages depend on their order: record the run, start the
// workers, collect them, merge, then record the outcome.
OrchestrationResult run_workers(const std::string& request, Decomposition decomposition,
                                const OrchestratorConfig& config, OrchestrationRegistry& registry) {
    const auto start = SteadyClock::now();
    const std::size_t count = decomposition.subtasks.size();
    // Makes the run visible under its task id before a worker starts, with an empty answer and the
    // planned number of agents. The insert at the end replaces this entry.
    registry.insert({decomposition.task_id, snapshot_running_subtasks(decomposition.subtasks), "", count, 0});

    // Every worker starts before the first is awaited; the elastic pool never queues one behind another.
    // A worker that cannot start stands in the results as a failed subtask, so the run still ends.
    std::vector<std::future<SubTask>> workers;
    for (const auto& subtask : decomposition.subtasks) {
        try {
            // The subtask and the config are captured by copy, so a worker does not depend on the
            // caller's objects staying alive.
            workers.push_back(
                start_orchestration_worker([subtask, config] { return run_subtask_task(subtask, config); }));
        } catch (const std::exception& e) {
            // A future that is already filled keeps this subtask's place in the list, so the
            // results still line up with the subtasks.
            std::promise<SubTask> failed;
            failed.set_value(failed_task(format_text("task could not start: {}", e.what())));
            workers.push_back(failed.get_future());
        }
    }
    std::vector<SubTask> results;
    // Results are collected in starting order, whichever worker ends first. get() blocks until its
    // worker is done and rethrows what it threw; catching that inside the loop lets the remaining
    // workers still be collected.
    for (auto& worker : workers) {
        try {
            results.push_back(worker.get());
        } catch (const std::exception& e) {
            results.push_back(failed_task(format_text("task panicked: {}", e.what())));
        } catch (...) {
            results.push_back(failed_task("task panicked"));
        }
    }

    // Built once and used twice, in the synthesis prompt and in the fallback text. This has to
    // come before `results` is moved away.
    const std::vector<std::string> blocks = format_agent_results(results);
    // Asked for even if subtasks failed; the [FAILED] labels inside the blocks tell the model
    // which ones.
    auto synthesis = ollama_chat(
        config,
        {plain("system",
               format_text("You are a synthesis agent. You received results from {} parallel worker agents. "
                           "Combine their outputs into a single coherent response for the user. Be concise "
                           "and well-structured. Use markdown formatting.\n\nSynthesis instruction: {}",
                           results.size(), decomposition.synthesis_prompt)),
         plain("user", format_text("Original request: {}\n\n--- Agent Results ---\n\n{}", request,
                                   join(blocks, "\n\n---\n\n")))},
        0.5f, 8192);

    OrchestrationResult result;
    result.task_id = decomposition.task_id;
    result.final_response =
        synthesis ? std::move(*synthesis)
                  : format_text(
                        "**Orchestration completed** ({} agents)\n\n{}\n\n*Note: Synthesis step failed ({}), "
                        "showing raw agent results.*",
                        results.size(), join(blocks, "\n\n"), synthesis.error());
    // Only completed subtasks count: with three planned and one failed this gives 2, where the
    // running entry said 3.
    for (const auto& subtask : results)
        if (subtask.status == TaskStatus::completed) ++result.agents_used;
    result.subtask_results = std::move(results);
    result.duration_ms = elapsed_ms(start);
    registry.insert(result);
    return result;
}

std::future<SubTask> start_on_blocking_pool(std::function<SubTask()> work) {
    return blocking_pool().run(std::move(work));
}

}  // namespace

// run_workers starts each subtask through this variable, so another starter can be put in its
// place. It is read without a lock; change it only while no run is under way.
WorkerStart start_orchestration_worker = start_on_blocking_pool;

// Must overwrite: a plain insert would keep the running entry when the finished result arrives
// under the same id.
void OrchestrationRegistry::insert(const OrchestrationResult& result) {
    std::lock_guard lock(mutex_);
    results_.insert_or_assign(result.task_id, result);
}

// Returns a copy made under the lock, so the caller can go on using it while a later insert
// replaces the entry.
std::optional<OrchestrationResult> OrchestrationRegistry::find(std::string_view task_id) const {
    std::lock_guard lock(mutex_);
    auto it = results_.find(task_id);
    if (it == results_.end()) return std::nullopt;
    return it->second;
}

// A snapshot: runs recorded after the lock is released do not appear in it.
std::vector<OrchestrationResult> OrchestrationRegistry::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<OrchestrationResult> all;
    for (const auto& [id, result] : results_) all.push_back(result);
    return all;
}

// One registry for the whole process, created on the first call.
OrchestrationRegistry& orchestration_registry() {
    static OrchestrationRegistry registry;
    return registry;
}

// One exchange without tools. Only the text of the reply is returned; tool calls the model might
// add are dropped.
Result<std::string> ollama_chat(const OrchestratorConfig& config, std::vector<OllamaChatMessage> messages,
                                float temperature, std::uint32_t num_ctx) {
    OllamaChatRequest request;
    request.model = config.model;
    request.messages = std::move(messages);
    request.options = OllamaOptions{temperature, num_ctx};
    auto reply = send_chat(config, request);
    if (!reply) return err(std::move(reply).error());
    return std::move(reply->content);
}

// Probing first keeps a dead server from costing a failed split and then a failed single agent.
// Past the probe, an error can come only from the single agent, as run_workers always gives a
// result.
Result<OrchestrationResult> run_orchestration(const std::string& request, const OrchestratorConfig& config,
                                              OrchestrationRegistry& registry) {
    if (!model_server_alive(config)) return err(std::string(kOfflineText));
    auto decomposition = decompose(request, config);
    if (!decomposition) return run_single_agent(request, decomposition.error(), config);
    return run_workers(request, std::move(*decomposition), config, registry);
}

// Lays the time and some address bits out in the form of a version 4 UUID. It is a pure function:
// equal inputs give equal ids. For 1000000001 ns and address 0x1234 the result is
// 3b9aca01-0000-4230-8001-000000000000.
std::string format_task_id(std::optional<std::chrono::nanoseconds> since_epoch, std::uintptr_t address) {
    using u128 = unsigned __int128;
    // A missing, zero or negative time counts as 0, so the shifts below work on a non-negative
    // number.
    const u128 t = since_epoch && since_epoch->count() > 0 ? static_cast<u128>(since_epoch->count()) : 0;
    // The nanoseconds within the current second. Their low 14 bits plus 0x8000 fill the fourth
    // group, which therefore stays between 8000 and bfff, the range of the UUID variant.
    const auto s = static_cast<std::uint64_t>(t % 1000000000u);
    // The id takes 36 characters and a terminator, so it is not cut short.
    char text[64];
    std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx",
                  static_cast<unsigned long long>(t & 0xffffffffu),
                  static_cast<unsigned long long>((t >> 32) & 0xffffu),
                  static_cast<unsigned long long>(address & 0xff0u),
                  static_cast<unsigned long long>((s & 0x3fffu) + 0x8000u),
                  static_cast<unsigned long long>((t >> 48) & 0xffffffffffffffffu));
    return text;
}

std::string generate_task_id() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Only the address of this local is used, as a further source of varying bits; its value does
    // not matter.
    const int local = 0;
    return format_task_id(std::chrono::duration_cast<std::chrono::nanoseconds>(now),
                          reinterpret_cast<std::uintptr_t>(&local));
}

// Subtasks are numbered from 0, so the first of task T is "T-sub-0", whereas format_agent_results
// counts agents from 1.
std::vector<SubTask> build_subtasks(std::vector<DecomposedSubtask> decomposed, const std::string& task_id) {
    std::vector<SubTask> subtasks;
    for (std::size_t i = 0; i < decomposed.size(); ++i) {
        subtasks.push_back({format_text("{}-sub-{}", task_id, i), std::move(decomposed[i].description),
                            std::move(decomposed[i].tools), decomposed[i].requires_cloud, TaskStatus::pending,
                            std::nullopt});
    }
    return subtasks;
}

// Changes the status on a copy; the subtasks handed to the workers stay pending.
std::vector<SubTask> snapshot_running_subtasks(const std::vector<SubTask>& subtasks) {
    std::vector<SubTask> running = subtasks;
    for (auto& subtask : running) subtask.status = TaskStatus::running;
    return running;
}

// A completed first subtask "List files" with result "a.txt" gives "Agent 1 [COMPLETED]: List
// files" and, on the next line, "Result: a.txt". A status other than completed or failed is
// labelled UNKNOWN.
std::vector<std::string> format_agent_results(const std::vector<SubTask>& subtasks) {
    std::vector<std::string> blocks;
    for (std::size_t k = 0; k < subtasks.size(); ++k) {
        const SubTask& s = subtasks[k];
        const char* label = s.status == TaskStatus::completed ? "COMPLETED"
                            : s.status == TaskStatus::failed  ? "FAILED"
                                                              : "UNKNOWN";
        blocks.push_back(format_text("Agent {} [{}]: {}\nResult: {}", k + 1, label, s.description,
                                     s.result ? *s.result : std::string("No result")));
    }
    return blocks;
}

// Called on a worker's thread with its own subtask; the returned subtask is what run_workers
// collects from the future.
SubTask run_subtask_task(SubTask subtask, const OrchestratorConfig& config) {
    return run_worker_agent(std::move(subtask), config);
}

}  // namespace kivo
