#pragma once
// The records of an orchestration run and the reading of the model's decomposition.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace kivo {

enum class TaskStatus { pending, running, completed, failed };

struct SubTask {
    std::string id;
    std::string description;
    std::vector<std::string> tools;
    bool requires_cloud = false;
    TaskStatus status = TaskStatus::pending;
    std::optional<std::string> result;
};

struct OrchestrationResult {
    std::string task_id;
    std::vector<SubTask> subtask_results;
    std::string final_response;
    std::uint64_t agents_used = 0;
    std::uint64_t duration_ms = 0;
};

std::string_view status_text(TaskStatus status);

// Generic objects, keys in byte order; an absent result is written as null.
Json to_json(const SubTask& subtask);
Json to_json(const OrchestrationResult& result);

struct DecomposedSubtask {
    std::string description;
    std::vector<std::string> tools;
    bool requires_cloud = false;
};

struct DecompositionOutput {
    std::vector<DecomposedSubtask> subtasks;
    std::string synthesis_prompt;
};

// Reads the text extract_json gave; fails with the reader's text (with line and column).
Result<DecompositionOutput> read_decomposition(std::string_view text);

// Cuts the JSON out of a model reply: the whole reply when it starts with "{", else the inside of
// a ```json fence, of a plain fence holding an object, or the first "{" to the last "}". Fails
// with "Could not extract JSON from response: {}" and the reply's first 200 bytes.
Result<std::string> extract_json(std::string_view reply);

}  // namespace kivo
