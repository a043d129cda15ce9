/*
 * Turns the JSON a server announces into McpTool values, and tools and server statuses back into
 * JSON. read_tool has a record kind check the shape before it copies the fields out, and
 * read_tools applies it to each element. The writers nest the same way: status_json uses
 * tools_json, which uses tool_json.
 */
#include "mcp/records.h"

#include "common/json_reader.h"

namespace kivo::mcp {
namespace {

const Kind& tool_kind() {
    static const Kind kind = kinds::record("McpTool", {{"name", kinds::text()},
                                                       optional_field("description", kinds::text()),
                                                       optional_field("inputSchema", kinds::any())});
    return kind;
}

}  // namespace

std::optional<McpTool> read_tool(const Json& value) {
    auto record = read_value_as(value, tool_kind());
    if (!record) return std::nullopt;
    McpTool tool;
    // The kind already requires name to be text, so this conversion cannot meet another type.
    tool.name = (*record)["name"].get<std::string>();
    if (const Json& d = (*record)["description"]; d.is_string()) tool.description = d.get<std::string>();
    // Only null counts as absent: false and {} are kept as schemas.
    if (Json& schema = (*record)["inputSchema"]; !schema.is_null()) tool.input_schema = std::move(schema);
    return tool;
}

std::optional<std::vector<McpTool>> read_tools(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<McpTool> tools;
    tools.reserve(value.size());
    for (const auto& element : value) {
        auto tool = read_tool(element);
        // One bad element drops the whole list, including the tools already read.
        if (!tool) return std::nullopt;
        tools.push_back(std::move(*tool));
    }
    return tools;
}

Json tool_json(const McpTool& tool) {
    Json out = Json::object();
    out["name"] = tool.name;
    out["description"] = tool.description ? Json(*tool.description) : Json(nullptr);
    out["inputSchema"] = tool.input_schema ? *tool.input_schema : Json(nullptr);
    return out;
}

Json tools_json(const std::vector<McpTool>& tools) {
    Json out = Json::array();
    for (const auto& tool : tools) out.push_back(tool_json(tool));
    return out;
}

Json status_json(const McpServerStatus& status) {
    Json out = Json::object();
    // Keys are written in the order they are set here, so moving a line changes the text callers
    // get.
    out["id"] = status.id;
    out["name"] = status.name;
    out["status"] = status.status;
    out["tools"] = tools_json(status.tools);
    out["error"] = status.error ? Json(*status.error) : Json(nullptr);
    return out;
}

}  // namespace kivo::mcp
