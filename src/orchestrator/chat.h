#pragma once
// The chat records of the local model server's /api/chat endpoint, and one non-streaming chat
// exchange. Requests are written in their declared key order; generic values inside them
// (tool arguments, parameter properties) with their keys in byte order.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/endpoints.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo {

// Where and how long the orchestration talks to the local model server.
struct OrchestratorConfig {
    std::string model_server = "http://127.0.0.1:" + std::to_string(kModelServerPort);
    std::string model = "gemma4";
    std::chrono::milliseconds liveness_limit{2000};
    std::chrono::milliseconds chat_limit{120000};
    // A model tool's shell command.
    std::chrono::milliseconds command_limit{30000};
};

struct OllamaOptions {
    float temperature = 0;
    std::uint32_t num_ctx = 0;
};

struct OllamaToolParameters {
    std::string type;
    Json properties;  // generic value
    std::vector<std::string> required;
};

struct OllamaToolFunction {
    std::string name;
    std::string description;
    OllamaToolParameters parameters;
};

struct OllamaTool {
    std::string type;
    OllamaToolFunction function;
};

struct OllamaToolCallFunction {
    std::string name;
    Json arguments;  // any value, exactly as the model sent it
};

struct OllamaToolCall {
    OllamaToolCallFunction function;
};

struct OllamaChatMessage {
    std::string role;
    std::string content;
    std::optional<std::vector<OllamaToolCall>> tool_calls;
};

struct OllamaChatRequest {
    std::string model;
    std::vector<OllamaChatMessage> messages;
    bool stream = false;
    std::optional<OllamaOptions> options;
    std::optional<std::vector<OllamaTool>> tools;
};

struct OllamaResponseMessage {
    std::string content;
    // Absent (missing or null) is distinct from an empty list.
    std::optional<std::vector<OllamaToolCall>> tool_calls;
};

struct OllamaChatResponse {
    std::optional<OllamaResponseMessage> message;
};

Json to_json(const OllamaChatRequest& request);
Json to_json(const OllamaChatMessage& message);
Json to_json(const OllamaTool& tool);
Json to_json(const OllamaToolCall& call);

// Reads a whole reply body; fails with the reader's text.
Result<OllamaChatResponse> read_chat_response(std::string_view body);

// One POST of the request to /api/chat, limited as a whole. Fails with "Ollama request failed: {}",
// "Ollama error ({}): {}", "Ollama JSON parse error: {}" or "Ollama returned no message".
Result<OllamaResponseMessage> send_chat(const OrchestratorConfig& config, const OllamaChatRequest& request);

}  // namespace kivo
