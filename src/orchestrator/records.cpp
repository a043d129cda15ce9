#include "orchestrator/records.h"

#include <utility>

#include "common/json_reader.h"
#include "common/text.h"

namespace kivo {
namespace {

const Kind& decomposition_kind() {
    static const Kind kind = [] {
        const Kind subtask = kinds::record("DecomposedSubtask", {{"description", kinds::text()},
                                                                 {"tools", kinds::list(kinds::text())},
                                                                 {"requires_cloud", kinds::boolean()}});
        return kinds::record("DecompositionOutput",
                             {{"subtasks", kinds::list(subtask)}, {"synthesis_prompt", kinds::text()}});
    }();
    return kind;
}

// The text between the mark and the next fence mark after it, trimmed; nullopt when either
// mark is missing.
std::optional<std::string_view> fenced(std::string_view text, std::string_view opening) {
    constexpr std::string_view kFence = "```";
    const auto open = text.find(opening);
    if (open == std::string_view::npos) return std::nullopt;
    const auto start = open + opening.size();
    const auto close = text.find(kFence, start);
    if (close == std::string_view::npos) return std::nullopt;
    return trim_unicode(text.substr(start, close - start));
}

}  // namespace

std::string_view status_text(TaskStatus status) {
    switch (status) {
        case TaskStatus::pending:
            return "pending";
        case TaskStatus::running:
            return "running";
        case TaskStatus::completed:
            return "completed";
        case TaskStatus::failed:
            return "failed";
    }
    return "pending";
}

Json to_json(const SubTask& subtask) {
    return json_object({
        {"id", subtask.id},
        {"description", subtask.description},
        {"tools", subtask.tools},
        {"requires_cloud", subtask.requires_cloud},
        {"status", std::string(status_text(subtask.status))},
        {"result", subtask.result ? Json(*subtask.result) : Json(nullptr)},
    });
}

Json to_json(const OrchestrationResult& result) {
    Json subtasks = Json::array();
    for (const auto& subtask : result.subtask_results) subtasks.push_back(to_json(subtask));
    return json_object({
        {"task_id", result.task_id},
        {"subtask_results", std::move(subtasks)},
        {"final_response", result.final_response},
        {"agents_used", result.agents_used},
        {"duration_ms", result.duration_ms},
    });
}

Result<DecompositionOutput> read_decomposition(std::string_view text) {
    auto read = read_json_as(text, decomposition_kind());
    if (!read) return err(std::move(read).error());
    DecompositionOutput output;
    for (const auto& item : read->at("subtasks")) {
        DecomposedSubtask subtask;
        subtask.description = item.at("description").get<std::string>();
        subtask.tools = item.at("tools").get<std::vector<std::string>>();
        subtask.requires_cloud = item.at("requires_cloud").get<bool>();
        output.subtasks.push_back(std::move(subtask));
    }
    output.synthesis_prompt = read->at("synthesis_prompt").get<std::string>();
    return output;
}

Result<std::string> extract_json(std::string_view reply) {
    const std::string_view text = trim_unicode(reply);
    if (!text.empty() && text.front() == '{') return std::string(text);
    if (auto inside = fenced(text, "```json")) return std::string(*inside);
    if (auto inside = fenced(text, "```"); inside && !inside->empty() && inside->front() == '{')
        return std::string(*inside);
    const auto first = text.find('{');
    const auto last = text.rfind('}');
    if (first != std::string_view::npos && last != std::string_view::npos && first < last)
        return std::string(text.substr(first, last - first + 1));
    return err(format_text("Could not extract JSON from response: {}", cut_at_char_boundary(text, 200)));
}

}  // namespace kivo
