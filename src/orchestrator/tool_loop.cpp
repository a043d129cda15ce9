#include "orchestrator/tool_loop.h"

#include <utility>

#include "common/log.h"
#include "common/text.h"
#include "orchestrator/tools.h"

namespace kivo {

namespace {

constexpr std::string_view kWorkerInstruction =
    "You are a focused worker agent. Complete the following subtask. Use the tools provided to gather "
    "information "
    "and take actions. Be concise and factual. Provide a direct, useful answer.";

}  // namespace

Result<std::string> run_tool_loop(std::vector<OllamaChatMessage> conversation,
                                  const ToolLoopSettings& settings, const OrchestratorConfig& config) {
    OllamaChatRequest request;
    request.model = config.model;
    request.messages = std::move(conversation);
    request.options = OllamaOptions{settings.temperature, settings.num_ctx};
    request.tools = build_tool_definitions();
    for (std::size_t round = 1; round <= settings.max_rounds; ++round) {
        auto reply = send_chat(config, request);
        if (!reply) return err(std::move(reply).error());
        if (!reply->tool_calls || reply->tool_calls->empty()) return std::move(reply->content);

        const std::vector<OllamaToolCall> calls = *reply->tool_calls;
        log_out(format_text("[Kivo] Tool round {}: {} tool call(s)", round, calls.size()));
        request.messages.push_back({"assistant", std::move(reply->content), std::move(reply->tool_calls)});
        // Results are matched to calls by their order alone.
        for (const auto& call : calls) {
            std::string result = execute_orchestrator_tool(call.function, config.command_limit);
            log_out(format_text("[Kivo]   {} \xe2\x86\x92 {} bytes", call.function.name, result.size()));
            request.messages.push_back({"tool", std::move(result), std::nullopt});
        }
    }
    return err(format_text("Tool calling loop exceeded {} rounds", settings.max_rounds));
}

SubTask run_worker_agent(SubTask subtask, const OrchestratorConfig& config) {
    std::vector<OllamaChatMessage> conversation = {{"system", std::string(kWorkerInstruction), std::nullopt},
                                                   {"user", subtask.description, std::nullopt}};
    auto answer = run_tool_loop(std::move(conversation), {0.5f, 4096, 5}, config);
    if (answer) {
        subtask.status = TaskStatus::completed;
        subtask.result = std::move(*answer);
    } else {
        subtask.status = TaskStatus::failed;
        subtask.result = format_text("Subtask failed: {}", answer.error());
    }
    return subtask;
}

}  // namespace kivo
