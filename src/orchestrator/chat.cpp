/*
 * Turns a chat request into JSON, posts it to the model server and reads the reply back into
 * records. The writers build objects key by key, so the order of their statements is the order on
 * the wire. A reply is first checked against a fixed shape, and only then are its fields taken out
 * without further checks. Failures are sorted by how far the exchange got: no response head, a
 * status outside 200-299, a body that does not read, or no message.
 */
#include "orchestrator/chat.h"

#include <utility>

#include "common/http.h"
#include "common/json_reader.h"
#include "common/text.h"

namespace kivo {
namespace {

// Sorts its own copy, so the caller's record keeps the order it came in.
Json generic(Json value) {
    sort_keys(value);
    return value;
}

// Built once, on first use, and shared by later calls; C++ makes that first build thread-safe. The
// field lookups in read_chat_response and tool_calls_from rely on this shape, so a change here
// must be matched there.
const Kind& chat_response_kind() {
    static const Kind kind = [] {
        const Kind function =
            kinds::record("OllamaToolCallFunction", {{"name", kinds::text()}, {"arguments", kinds::any()}});
        const Kind tool_call = kinds::record("OllamaToolCall", {{"function", function}});
        const Kind message = kinds::record(
            "OllamaResponseMessage",
            {{"content", kinds::text()}, defaulted_field("tool_calls", kinds::list(tool_call))});
        return kinds::record("OllamaChatResponse", {optional_field("message", message)});
    }();
    return kind;
}

// `calls` must already have passed chat_response_kind: the lookups assume that each entry has a
// function with a text name and arguments. The order of the calls is kept.
std::vector<OllamaToolCall> tool_calls_from(const Json& calls) {
    std::vector<OllamaToolCall> out;
    for (const auto& call : calls) {
        const Json& function = call.at("function");
        out.push_back({{function.at("name").get<std::string>(), function.at("arguments")}});
    }
    return out;
}

}  // namespace

Json to_json(const OllamaToolCall& call) {
    Json function = Json::object();
    function["name"] = call.function.name;
    function["arguments"] = generic(call.function.arguments);
    Json out = Json::object();
    out["function"] = std::move(function);
    return out;
}

// Without tool calls the key is left out altogether; an empty list is still written, as [].
Json to_json(const OllamaChatMessage& message) {
    Json out = Json::object();
    out["role"] = message.role;
    out["content"] = message.content;
    if (message.tool_calls) {
        Json calls = Json::array();
        for (const auto& call : *message.tool_calls) calls.push_back(to_json(call));
        out["tool_calls"] = std::move(calls);
    }
    return out;
}

Json to_json(const OllamaTool& tool) {
    Json parameters = Json::object();
    parameters["type"] = tool.function.parameters.type;
    parameters["properties"] = generic(tool.function.parameters.properties);
    parameters["required"] = tool.function.parameters.required;
    Json function = Json::object();
    function["name"] = tool.function.name;
    function["description"] = tool.function.description;
    function["parameters"] = std::move(parameters);
    Json out = Json::object();
    out["type"] = tool.type;
    out["function"] = std::move(function);
    return out;
}

// Options and tools that are not set get no key at all, rather than null.
Json to_json(const OllamaChatRequest& request) {
    Json out = Json::object();
    out["model"] = request.model;
    Json messages = Json::array();
    for (const auto& message : request.messages) messages.push_back(to_json(message));
    out["messages"] = std::move(messages);
    out["stream"] = request.stream;
    if (request.options) {
        Json options = Json::object();
        // Assigning the float directly would widen it to double, and 0.3f would then be written as
        // 0.30000001192092896.
        options["temperature"] = json_f32(request.options->temperature);
        options["num_ctx"] = request.options->num_ctx;
        out["options"] = std::move(options);
    }
    if (request.tools) {
        Json tools = Json::array();
        for (const auto& tool : *request.tools) tools.push_back(to_json(tool));
        out["tools"] = std::move(tools);
    }
    return out;
}

// A null message is not a failure at this level: the response comes back with `message` unset, and
// send_chat turns that into its own error.
Result<OllamaChatResponse> read_chat_response(std::string_view body) {
    auto read = read_json_as(body, chat_response_kind());
    if (!read) return err(std::move(read).error());
    OllamaChatResponse response;
    const Json& message = read->at("message");
    if (!message.is_null()) {
        OllamaResponseMessage m;
        m.content = message.at("content").get<std::string>();
        // Null leaves the field unset, while [] sets it to an empty list, which keeps the two
        // apart for the caller.
        if (const Json& calls = message.at("tool_calls"); !calls.is_null())
            m.tool_calls = tool_calls_from(calls);
        response.message = std::move(m);
    }
    return response;
}

Result<OllamaResponseMessage> send_chat(const OrchestratorConfig& config, const OllamaChatRequest& request) {
    HttpRequest http;
    http.method = "POST";
    http.url = config.model_server + "/api/chat";
    http.headers = {{"Content-Type", "application/json"}};
    http.body = write_json(to_json(request));
    http.total_limit = config.chat_limit;
    auto sent = http_send(http);
    if (!sent) {
        // A failure once the head is in is a failure to read the body, judged by the status.
        const HttpError& e = sent.error();
        // Without a head there is no status to judge by, so the transport's own text is given.
        if (!e.head_received) return err(format_text("Ollama request failed: {}", e.text));
        // The body was lost, so nothing follows the colon. A 500 cut off in its body is still
        // reported as a 500, not as a read failure.
        if (e.status < 200 || e.status > 299)
            return err(format_text("Ollama error ({}): ", http_status_text(e.status)));
        // The status was good but the body did not arrive whole, so it counts as a reply that
        // cannot be parsed.
        return err(format_text("Ollama JSON parse error: {}", e.text));
    }
    // The server's own explanation is quoted. It may hold bytes that are not UTF-8, hence the
    // lossy conversion.
    if (sent->status < 200 || sent->status > 299)
        return err(
            format_text("Ollama error ({}): {}", http_status_text(sent->status), lossy_utf8(sent->body)));
    auto response = read_chat_response(sent->body);
    if (!response) return err(format_text("Ollama JSON parse error: {}", response.error()));
    if (!response->message) return err("Ollama returned no message");
    return std::move(*response->message);
}

}  // namespace kivo
