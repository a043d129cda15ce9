#include "orchestrator/records.h"

#include <gtest/gtest.h>

#include <string>

#include "orchestrator/chat.h"
#include "orchestrator/tools.h"

namespace kivo {
namespace {

OllamaChatMessage message(std::string role, std::string content) {
    return {std::move(role), std::move(content), {}};
}

TEST(ChatRecords, RequestsWriteDeclaredOrder) {
    OllamaChatRequest bare{"gemma4", {message("user", "h\xc3\xa9\n\"/")}, false, {}, {}};
    EXPECT_EQ(write_json(to_json(bare)),
              "{\"model\":\"gemma4\",\"messages\":[{\"role\":\"user\",\"content\":\"h\xc3\xa9\\n\\\"/"
              "\"}],\"stream\":false}");

    OllamaChatMessage with_calls = message("assistant", "");
    with_calls.tool_calls = std::vector<OllamaToolCall>{
        {{"write_file", Json::parse(R"({"path":"a","content":"b","nested":{"z":1,"y":[{"b":1,"a":2}]}})")}}};
    OllamaChatMessage no_calls = message("tool", "done");
    OllamaChatMessage empty_calls = message("assistant", "x");
    empty_calls.tool_calls = std::vector<OllamaToolCall>{};
    OllamaChatRequest full{
        "gemma4", {with_calls, no_calls, empty_calls}, false, OllamaOptions{0.3f, 4096}, {}};
    EXPECT_EQ(
        write_json(to_json(full)),
        R"({"model":"gemma4","messages":[)"
        R"({"role":"assistant","content":"","tool_calls":[{"function":{"name":"write_file","arguments":)"
        R"({"content":"b","nested":{"y":[{"a":2,"b":1}],"z":1},"path":"a"}}}]},)"
        R"({"role":"tool","content":"done"},{"role":"assistant","content":"x","tool_calls":[]}],)"
        R"("stream":false,"options":{"temperature":0.3,"num_ctx":4096}})");
}

TEST(ChatRecords, RequestWithTheSixTools) {
    OllamaChatRequest request{
        "gemma4", {message("user", "hi")}, false, OllamaOptions{0.5f, 8192}, build_tool_definitions()};
    EXPECT_EQ(
        write_json(to_json(request)),
        R"j({"model":"gemma4","messages":[{"role":"user","content":"hi"}],"stream":false,)j"
        R"j("options":{"temperature":0.5,"num_ctx":8192},"tools":[)j"
        R"j({"type":"function","function":{"name":"read_file","description":"Read the contents of a file from disk",)j"
        R"j("parameters":{"type":"object","properties":{"path":{"description":"Absolute or relative file path","type":"string"}},"required":["path"]}}},)j"
        R"j({"type":"function","function":{"name":"list_files","description":"List files and directories in a given path",)j"
        R"j("parameters":{"type":"object","properties":{"directory":{"description":"Directory path to list","type":"string"}},"required":[]}}},)j"
        R"j({"type":"function","function":{"name":"search_code","description":"Search for a pattern in source code files using grep",)j"
        R"j("parameters":{"type":"object","properties":{"file_pattern":{"description":"Glob pattern to filter files, e.g. *.cpp","type":"string"},)j"
        R"j("query":{"description":"Search pattern (regex)","type":"string"}},"required":["query"]}}},)j"
        R"j({"type":"function","function":{"name":"run_command","description":"Execute a shell command and return its output",)j"
        R"j("parameters":{"type":"object","properties":{"command":{"description":"Shell command to execute","type":"string"}},"required":["command"]}}},)j"
        R"j({"type":"function","function":{"name":"git_status","description":"Get the git status of the current repository",)j"
        R"j("parameters":{"type":"object","properties":{"path":{"description":"Path to the git repository","type":"string"}},"required":[]}}},)j"
        R"j({"type":"function","function":{"name":"write_file","description":"Write content to a file on disk",)j"
        R"j("parameters":{"type":"object","properties":{"content":{"description":"Content to write","type":"string"},)j"
        R"j("path":{"description":"File path to write to","type":"string"}},"required":["path","content"]}}}]})j");
}

// The reply as read: "none" without a message, else the content and the tool calls written back.
std::string read_reply(const std::string& body) {
    auto reply = read_chat_response(body);
    if (!reply) return "error: " + reply.error();
    if (!reply->message) return "none";
    std::string out = "content=" + reply->message->content;
    if (!reply->message->tool_calls) return out + " calls=absent";
    Json calls = Json::array();
    for (const auto& call : *reply->message->tool_calls) calls.push_back(to_json(call));
    return out + " calls=" + write_json(calls);
}

TEST(ChatRecords, RepliesWithToolCalls) {
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {R"({"model":"m","message":{"role":"assistant","content":"hi"},"done":true})",
         "content=hi calls=absent"},
        {"{}", "none"},
        {R"({"message":null})", "none"},
        {R"({"message":{"content":"","tool_calls":null}})", "content= calls=absent"},
        {R"({"message":{"content":"","tool_calls":[]}})", "content= calls=[]"},
        {R"({"message":{"content":"x","tool_calls":[{"id":"c1","type":"function","function":{"name":"read_file","arguments":{"path":"a","content":"b"}}}]}})",
         R"(content=x calls=[{"function":{"name":"read_file","arguments":{"content":"b","path":"a"}}}])"},
        {R"({"message":{"content":"","tool_calls":[{"function":{"name":"f","arguments":"{\"a\":1}"}}]}})",
         R"(content= calls=[{"function":{"name":"f","arguments":"{\"a\":1}"}}])"},
        {R"([["hi",[[["f",[1]]]]]])", R"(content=hi calls=[{"function":{"name":"f","arguments":[1]}}])"},
        {R"({"message":{"role":"assistant","tool_calls":[]}})",
         "error: missing field `content` at line 1 column 47"},
        {R"({"message":{"content":null}})",
         "error: invalid type: null, expected a string at line 1 column 26"},
        {R"({"message":{"content":"","tool_calls":[{"function":{}}]}})",
         "error: missing field `name` at line 1 column 53"},
        {R"({"message":{"content":"a","content":"b"}})",
         "error: duplicate field `content` at line 1 column 35"},
        {"{\"message\":{\"content\":\"hi\"}}\n", "content=hi calls=absent"},
        {R"({"message":{"content":"hi"}}.)", "error: trailing characters at line 1 column 29"},
        {"[]",
         "error: invalid length 0, expected struct OllamaChatResponse with 1 element at line 1 column 2"},
        {"not json", "error: expected ident at line 1 column 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_reply(c.body), c.expected) << c.body;
}

std::string read_decomp(const std::string& text) {
    auto read = read_decomposition(text);
    if (!read) return "error: " + read.error();
    std::string out;
    for (const auto& s : read->subtasks) {
        out += s.description + "[";
        for (const auto& t : s.tools) out += t + ",";
        out += s.requires_cloud ? "]cloud;" : "];";
    }
    return out + "synthesis=" + read->synthesis_prompt;
}

TEST(OrchestrationRecords, Decompositions) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"subtasks":[{"description":"a","tools":["read_file","search_code"],"requires_cloud":false},{"description":"b","tools":[],"requires_cloud":true,"extra":{"x":[1]}}],"synthesis_prompt":"Combine"})",
         "a[read_file,search_code,];b[]cloud;synthesis=Combine"},
        {R"([[["a",["git_status"],false]],"Combine"])", "a[git_status,];synthesis=Combine"},
        {R"({"subtasks":[],"synthesis_prompt":""})", "synthesis="},
        {R"({"subtasks":[]})", "error: missing field `synthesis_prompt` at line 1 column 15"},
        {"{}", "error: missing field `subtasks` at line 1 column 2"},
        {R"({"subtasks":[{"description":"a","tools":null,"requires_cloud":false}],"synthesis_prompt":"s"})",
         "error: invalid type: null, expected a sequence at line 1 column 44"},
        {R"({"subtasks":[{"description":"a","tools":"read_file","requires_cloud":false}],"synthesis_prompt":"s"})",
         "error: invalid type: string \"read_file\", expected a sequence at line 1 column 51"},
        {R"({"subtasks":[{"description":"a","tools":[],"requires_cloud":"false"}],"synthesis_prompt":"s"})",
         "error: invalid type: string \"false\", expected a boolean at line 1 column 67"},
        {R"({"subtasks":[{"description":"a","tools":[]}],"synthesis_prompt":"s"})",
         "error: missing field `requires_cloud` at line 1 column 43"},
        {R"([[]])",
         "error: invalid length 1, expected struct DecompositionOutput with 2 elements at line 1 column 4"},
        {R"([[["a",[]]],"s"])",
         "error: invalid length 2, expected struct DecomposedSubtask with 3 elements at line 1 column 10"},
        {R"({"subtasks":[],"synthesis_prompt":"s","subtasks":[]})",
         "error: duplicate field `subtasks` at line 1 column 48"},
        {R"({"subtasks":"x","synthesis_prompt":"s"})",
         "error: invalid type: string \"x\", expected a sequence at line 1 column 15"},
        {R"("plan")",
         "error: invalid type: string \"plan\", expected struct DecompositionOutput at line 1 column 6"},
        {R"({"subtasks":[],"synthesis_prompt":"s"} Here is the plan.)",
         "error: trailing characters at line 1 column 40"},
        {"", "error: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_decomp(c.text), c.expected) << c.text;
}

TEST(OrchestrationRecords, ExtractJson) {
    const std::string long_prose(300, 'x');
    std::string straddling(199, 'y');
    straddling += "\xc3\xa9" + std::string(50, 'z');
    const struct {
        std::string reply;
        std::string expected;
    } cases[] = {
        {"\n\n{\"a\":1}\n\n", "{\"a\":1}"},
        {"{\"a\":1} and some prose.", "{\"a\":1} and some prose."},
        {"Here it is:\n```json\n {\"a\":1} \n```\nDone.", "{\"a\":1}"},
        {"Plan:\n```json\n \n```", ""},
        {"```json\n[1,2]\n```", "[1,2]"},
        {"```\n{\"a\":1}\n```", "{\"a\":1}"},
        {"```python\nprint({1})\n``` then {\"a\":2} end", "{1})\n``` then {\"a\":2}"},
        {"```json {\"a\":1} with no closing fence", "{\"a\":1}"},
        {"```JSON\n{\"a\":1}\n```", "{\"a\":1}"},
        {"Sure! {\"a\":{\"b\":2}} Hope this helps.", "{\"a\":{\"b\":2}}"},
        {"no braces at all", "error: Could not extract JSON from response: no braces at all"},
        {"  } before {  ", "error: Could not extract JSON from response: } before {"},
        {"\xe2\x80\x83\xe2\x80\xa8text\xc2\xa0", "error: Could not extract JSON from response: text"},
        {long_prose, "error: Could not extract JSON from response: " + long_prose.substr(0, 200)},
        {straddling, "error: Could not extract JSON from response: " + std::string(199, 'y')},
    };
    for (const auto& c : cases) {
        auto got = extract_json(c.reply);
        EXPECT_EQ(got ? *got : "error: " + got.error(), c.expected) << c.reply;
    }
}

TEST(OrchestrationRecords, ResultJsonKeysInByteOrder) {
    OrchestrationResult result{
        "id-1",
        {{"id-1-sub-0", "look \xe2\x80\x94 here", {"read_file"}, true, TaskStatus::running, {}},
         {"id-1-sub-1", "b", {}, false, TaskStatus::completed, "done"}},
        "final",
        1,
        42};
    EXPECT_EQ(
        write_json(to_json(result)),
        R"({"agents_used":1,"duration_ms":42,"final_response":"final","subtask_results":[)"
        "{\"description\":\"look \xe2\x80\x94 here\",\"id\":\"id-1-sub-0\",\"requires_cloud\":true,"
        R"("result":null,"status":"running","tools":["read_file"]},)"
        R"({"description":"b","id":"id-1-sub-1","requires_cloud":false,"result":"done","status":"completed","tools":[]}],)"
        R"("task_id":"id-1"})");
    EXPECT_EQ(status_text(TaskStatus::pending), "pending");
    EXPECT_EQ(status_text(TaskStatus::failed), "failed");
}

}  // namespace
}  // namespace kivo
