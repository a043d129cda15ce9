/*
 * Turns requests and notifications into single lines of sorted JSON, and a child's stdout lines
 * back into JSON values. Reading is layered: read_reply_to loops over read_jsonrpc_response, which
 * parses one line taken from McpLineReader::read_line, and a failure travels up as an error text.
 * The reader holds the deadline and the timed_out flag, so a caller tells a time-out from other
 * failures by asking the reader, not by comparing texts. A separate recursive printer builds the
 * debug form.
 */
#include "mcp/jsonrpc.h"

#include <cstdio>

#include "common/json_reader.h"
#include "common/text.h"

namespace kivo::mcp {
namespace {

// Takes the message by value because sorting changes it in place. JSON escapes line feeds inside
// strings, so the '\n' added here is the only raw one and marks the end of the message.
std::string line_of(Json message) {
    sort_keys(message);
    std::string line = write_json(message);
    line.push_back('\n');
    return line;
}

void append_debug_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

// Every level appends to the same string, and the recursion goes as deep as the value is nested.
// Members follow the object's own iteration order; nothing is sorted here.
void append_debug(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "Null";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
            return;
        case Json::value_t::number_float:
            out += "Number(" + format_double(value.get<double>()) + ")";
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            out += "Number(" + value.dump() + ")";
            return;
        case Json::value_t::string:
            out += "String(";
            append_debug_string(out, value.get_ref<const std::string&>());
            out += ")";
            return;
        case Json::value_t::array: {
            out += "Array [";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                append_debug(out, element);
            }
            out += "]";
            return;
        }
        case Json::value_t::object: {
            out += "Object {";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                append_debug_string(out, key);
                out += ": ";
                append_debug(out, member);
            }
            out += "}";
            return;
        }
        default:
            out += "Null";
    }
}

// Whether a message read while waiting for the reply to `id` is something else: a notification
// or a request of the server's own, or the reply to another request.
bool is_other_message(const Json& message, std::uint64_t id) {
    if (!message.is_object()) return false;
    if (message.contains("method")) return true;
    auto found = message.find("id");
    // JSON-RPC lets a server answer with a null id when it could not read the request's id.
    // Skipping such a reply would leave the caller waiting for one that never comes.
    if (found == message.end() || found->is_null()) return false;
    // While 2 is awaited, a reply with id 1 is skipped. An id of another kind, such as the string
    // "2", also counts as someone else's.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>() != id;
    return true;
}

}  // namespace

std::string make_jsonrpc_request(std::uint64_t id, const std::string& method, Json params) {
    return line_of(
        json_object({{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

std::string make_jsonrpc_notification(const std::string& method, Json params) {
    return line_of(json_object({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

Result<std::string> McpLineReader::read_line() {
    auto read = server_->read_stdout_line(deadline_);
    if (!read) return err(std::move(read).error());
    switch (read->status) {
        case Child::ReadStatus::timed_out:
            // Stays set for the life of the reader, so it can still be checked after the session
            // has wrapped or replaced the error text.
            timed_out_ = true;
            return err("no line before the time limit");
        case Child::ReadStatus::eof:
            // Empty can stand for the end of the stream because a blank line still carries its
            // '\n'.
            return std::string();
        case Child::ReadStatus::line:
            break;
    }
    if (!is_valid_utf8(read->line)) return err("stream did not contain valid UTF-8");
    return std::move(read->line);
}

Result<Json> read_jsonrpc_response(McpLineReader& reader) {
    auto line = reader.read_line();
    if (!line) return err(format_text("Read error: {}", line.error()));
    if (line->empty()) return err("Server closed connection");
    auto value = parse_json(*line);
    if (!value) return err(format_text("Parse error: {} (line: {})", value.error(), trim_unicode(*line)));
    return std::move(*value);
}

Result<Json> read_reply_to(McpLineReader& reader, std::uint64_t id) {
    // All passes share the reader's one deadline, so a stream of notifications cannot extend the
    // wait. A failed read or parse ends the loop at once; it is not skipped like another message.
    for (;;) {
        auto message = read_jsonrpc_response(reader);
        if (!message || !is_other_message(*message, id)) return message;
    }
}

std::string json_debug_form(const Json& value) {
    std::string out;
    append_debug(out, value);
    return out;
}

}  // namespace kivo::mcp
