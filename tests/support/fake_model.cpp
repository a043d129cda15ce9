/*
 * Serves scripted answers in place of a model server's HTTP API. Scenario JSON is parsed into
 * queues of replies per endpoint; each routed request takes the first queued reply that fits its
 * body, and the handler builds the response lines from it and sends them whole or in chunks, with
 * scripted delays, hangs and cuts. Replies can be added while the server runs, so the queues are
 * used under mutex_, while the other scenario fields are filled in before the server starts.
 */
#include "support/fake_model.h"

#include <algorithm>
#include <set>

#include "common/text.h"
#include "common/time.h"

namespace kivo::test {

namespace {

constexpr const char* kDefaultModel = "gemma4:e4b";
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kNdjsonType = "application/x-ndjson";

// Used when a scenario lists no models. The digest and size appear again in the default pull
// statuses in handle(), so change them together.
Json default_model_entry() {
    return Json{{"name", kDefaultModel},
                {"model", kDefaultModel},
                {"modified_at", "2026-01-01T00:00:00Z"},
                {"size", 9608350718LL},
                {"digest", "c6eb396dbd5992bbe3f5cdb947e8bbc0ee413d7c17e2beaae69f5d569cf982eb"},
                {"details",
                 {{"parent_model", ""},
                  {"format", "gguf"},
                  {"family", "gemma4"},
                  {"families", {"gemma4"}},
                  {"parameter_size", "8.0B"},
                  {"quantization_level", "Q4_K_M"}}}};
}

// The timing fields the real server adds to every final line.
void add_metrics(Json& line, size_t pieces) {
    // Fixed values keep replies repeatable. The three partial durations add up to 1512375875,
    // which stays below the total.
    line["total_duration"] = 1520318125;
    line["load_duration"] = 12047792;
    line["prompt_eval_count"] = 26;
    line["prompt_eval_duration"] = 130209583;
    // Stays at 1 or more even for a reply without text pieces, such as one that only carries tool
    // calls.
    line["eval_count"] = std::max<size_t>(pieces, 1);
    line["eval_duration"] = 1370118500;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece;
    return out;
}

// dump() without indentation escapes newlines inside strings, so the newline added here is the
// only one and each line holds one complete value.
std::string line_of(const Json& value) {
    return value.dump() + "\n";
}

// Turns the JSON library's exceptions into an error that names the key, so the parsers can return
// it like their other errors.
template <class T>
Result<T> typed(const Json& value, std::string_view key) {
    // The JSON library would wrap a negative number into an unsigned one.
    if constexpr (std::is_unsigned_v<T> && !std::is_same_v<T, bool>) {
        // For a uint16_t, -1 is refused here instead of becoming 65535, and so is 3.0, which is a
        // float. bool counts as unsigned in the type traits, so the condition above has to leave
        // it out.
        if (!value.is_number_unsigned())
            return err(format_text("`{}` must be a whole number of 0 or more", key));
    }
    try {
        return value.get<T>();
    } catch (const std::exception& e) {
        return err(format_text("bad value for `{}`: {}", key, e.what()));
    }
}

// Must agree with the endpoint names in handle()'s routes; a name missing here cannot be scripted
// from JSON. The transparent comparison allows lookups by other string types.
const std::set<std::string, std::less<>> kEndpoints = {"chat", "generate", "pull",
                                                       "tags", "version",  "delete"};

}  // namespace

FakeReply FakeReply::text(std::string content) {
    FakeReply reply;
    reply.pieces.push_back(std::move(content));
    return reply;
}

// Building on text() adds a piece even when content is empty, so a streamed reply then has a line
// with empty text before the tool call line.
FakeReply FakeReply::calls(Json tool_calls, std::string content) {
    FakeReply reply = text(std::move(content));
    reply.tool_calls = std::move(tool_calls);
    return reply;
}

// handle() sends the text as an "error" object with this status.
FakeReply FakeReply::failure(int status, std::string text) {
    FakeReply reply;
    reply.status = status;
    reply.error = std::move(text);
    return reply;
}

// An unknown key or a value of the wrong type fails the whole reply, so a misspelt key shows up as
// an error instead of being ignored.
Result<FakeReply> parse_fake_reply(const Json& json) {
    if (!json.is_object()) return err("a reply must be a JSON object");
    FakeReply reply;
    for (const auto& [key, value] : json.items()) {
        // The lambdas cannot return from this function, so they leave their error here for the
        // check at the end of each pass. A branch may store a default value in the meantime, but
        // the reply is then dropped.
        std::optional<std::string> problem;
        auto take = [&](auto& field) {
            using Field = std::remove_reference_t<decltype(field)>;
            auto got = typed<Field>(value, key);
            if (got) {
                field = std::move(*got);
            } else {
                problem = got.error();
            }
        };
        // Reads a count of milliseconds, so 250 becomes 250 ms; going through unsigned refuses
        // negative times.
        auto take_ms = [&](std::chrono::milliseconds& field) {
            auto got = typed<unsigned>(value, key);
            if (got) {
                field = std::chrono::milliseconds(*got);
            } else {
                problem = got.error();
            }
        };
        if (key == "match") {
            if (!value.is_object()) return err("`match` must be an object");
            reply.match = value;
        } else if (key == "status") {
            take(reply.status);
        } else if (key == "body") {
            std::string body;
            take(body);
            reply.body = std::move(body);
        } else if (key == "json") {
            reply.json = value;
        } else if (key == "error") {
            std::string text;
            take(text);
            reply.error = std::move(text);
        } else if (key == "content" || key == "response") {
            std::string text;
            take(text);
            // Replaces the pieces instead of adding to them, so if several text keys are given,
            // the one visited last wins.
            reply.pieces = {std::move(text)};
        } else if (key == "pieces") {
            take(reply.pieces);
        } else if (key == "tool_calls") {
            reply.tool_calls = value;
        } else if (key == "done_reason") {
            take(reply.done_reason);
        } else if (key == "lines") {
            if (!value.is_array()) return err("`lines` must be an array");
            // Only pull uses these. An empty array differs from an absent key, which selects the
            // default statuses.
            reply.lines = std::vector<Json>(value.begin(), value.end());
        } else if (key == "stream") {
            bool stream = false;
            take(stream);
            // A set value overrides what the request asks for, while an absent key leaves the
            // choice to the request.
            reply.stream = stream;
        } else if (key == "delay_ms") {
            take_ms(reply.delay);
        } else if (key == "interval_ms") {
            take_ms(reply.interval);
        } else if (key == "chunks") {
            if (!value.is_array()) return err("`chunks` must be an array");
            for (const auto& size : value) {
                auto got = typed<size_t>(size, key);
                if (!got) return err(got.error());
                reply.chunks.push_back(*got);
            }
        } else if (key == "hang") {
            take(reply.hang);
        } else if (key == "hang_after") {
            // Counts chunks, whereas close_after below counts bytes. 0 hangs after the headers,
            // before any chunk.
            size_t count = 0;
            take(count);
            reply.hang_after = count;
        } else if (key == "drop") {
            take(reply.drop);
        } else if (key == "close_after") {
            size_t count = 0;
            take(count);
            reply.close_after = count;
        } else {
            return err(format_text("unknown key `{}` in a reply", key));
        }
        if (problem) return err(*problem);
    }
    return reply;
}

Result<FakeModelScenario> parse_fake_scenario(const Json& json) {
    if (!json.is_object()) return err("a scenario must be a JSON object");
    FakeModelScenario scenario;
    for (const auto& [key, value] : json.items()) {
        if (key == "port") {
            auto port = typed<uint16_t>(value, key);
            if (!port) return err(port.error());
            scenario.port = *port;
        } else if (key == "version" || key == "created_at") {
            // The conditional below evaluates only one side, so emplace() runs for created_at
            // alone and a version key leaves the optional time unset.
            auto text = typed<std::string>(value, key);
            if (!text) return err(text.error());
            (key == "version" ? scenario.version : scenario.created_at.emplace()) = *text;
        } else if (key == "models") {
            if (!value.is_array()) return err("`models` must be an array");
            scenario.models.assign(value.begin(), value.end());
        } else if (key == "replies") {
            if (!value.is_object()) return err("`replies` must be an object");
            for (const auto& [endpoint, list] : value.items()) {
                if (!kEndpoints.contains(endpoint))
                    return err(format_text("unknown endpoint `{}`", endpoint));
                if (!list.is_array()) return err(format_text("replies of `{}` must be an array", endpoint));
                for (const auto& item : list) {
                    auto reply = parse_fake_reply(item);
                    // The endpoint prefix shows where the error lies, as in "chat: unknown key `x`
                    // in a reply".
                    if (!reply) return err(format_text("{}: {}", endpoint, reply.error()));
                    scenario.replies[endpoint].push_back(std::move(*reply));
                }
            }
        } else {
            return err(format_text("unknown key `{}` in the scenario", key));
        }
    }
    return scenario;
}

Result<std::unique_ptr<FakeModelServer>> FakeModelServer::start(
    FakeModelScenario scenario, std::optional<uint16_t> port,
    std::function<void(const ReceivedRequest&)> observer, bool keep_log) {
    std::unique_ptr<FakeModelServer> fake(new FakeModelServer());
    // Read before the scenario is moved away below. An explicit port wins over the scenario's own.
    const uint16_t chosen = port.value_or(scenario.port);
    if (scenario.models.empty()) scenario.models.push_back(default_model_entry());
    fake->scenario_ = std::move(scenario);
    fake->observer_ = std::move(observer);
    // The handler keeps this raw pointer, which stays valid when the unique_ptr is handed to the
    // caller because the object itself does not move. The scenario and observer are stored first,
    // since a request may arrive as soon as the server listens.
    FakeModelServer* self = fake.get();
    auto server = LoopbackServer::start(
        [self](const ReceivedRequest& request, ResponseWriter& writer) { self->handle(request, writer); },
        ServerOptions{.port = chosen, .keep_log = keep_log});
    if (!server) return err(server.error());
    fake->server_ = std::move(*server);
    return fake;
}

// The last fitting reply stays queued, so with A left and B added here, the next request still
// gets A and the one after it gets B. set_replies() drops A at once.
void FakeModelServer::add_reply(const std::string& endpoint, FakeReply reply) {
    std::lock_guard lock(mutex_);
    scenario_.replies[endpoint].push_back(std::move(reply));
}

void FakeModelServer::set_replies(const std::string& endpoint, std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    scenario_.replies[endpoint] = std::move(replies);
}

// Takes the full path, such as /api/chat, not the endpoint name used for replies.
std::vector<ReceivedRequest> FakeModelServer::requests(std::string_view path) const {
    std::vector<ReceivedRequest> out;
    for (auto& request : server_->requests()) {
        if (request.path == path) out.push_back(std::move(request));
    }
    return out;
}

namespace {

// A subset test: a match of {"model":"a"} fits {"model":"a","stream":true} but not
// {"stream":true}. Nested values must be equal as a whole. A body that is not an object fits only
// replies without a match.
bool fits(const FakeReply& reply, const Json& body) {
    if (reply.match.is_null()) return true;
    if (!body.is_object()) return false;
    for (const auto& [key, value] : reply.match.items()) {
        if (!body.contains(key) || body.at(key) != value) return false;
    }
    return true;
}

}  // namespace

std::optional<FakeReply> FakeModelServer::next_reply(const std::string& endpoint, const Json& body) {
    std::lock_guard lock(mutex_);
    auto found = scenario_.replies.find(endpoint);
    if (found == scenario_.replies.end()) return std::nullopt;
    auto& queue = found->second;
    auto first = std::find_if(queue.begin(), queue.end(), [&](const FakeReply& r) { return fits(r, body); });
    if (first == queue.end()) return std::nullopt;
    // Copied because the erase below destroys the original and the caller uses the reply after the
    // lock is released.
    FakeReply reply = *first;
    // A reply is used up only if a later one also fits this body, so the last one repeats: with A
    // and B both fitting, requests get A, B, B and so on. Replies that match other bodies do not
    // count.
    const bool another =
        std::any_of(std::next(first), queue.end(), [&](const FakeReply& r) { return fits(r, body); });
    if (another) queue.erase(first);
    return reply;
}

std::string FakeModelServer::created_at() const {
    if (scenario_.created_at) return *scenario_.created_at;
    std::string stamp = rfc3339_utc(now_utc());
    // Swaps the six-character offset for the short form, so 2026-01-01T00:00:00+00:00 ends in 00Z.
    if (stamp.ends_with("+00:00")) stamp.replace(stamp.size() - 6, 6, "Z");
    return stamp;
}

void FakeModelServer::handle(const ReceivedRequest& request, ResponseWriter& writer) {
    // Sees each request, even one that ends in a 404. It runs without mutex_ held and before a
    // reply is picked, so a reply it adds can answer this same request.
    if (observer_) observer_(request);
    static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> routes = {
        {"/api/tags", {"GET", "tags"}},  {"/api/version", {"GET", "version"}},
        {"/api/chat", {"POST", "chat"}}, {"/api/generate", {"POST", "generate"}},
        {"/api/pull", {"POST", "pull"}}, {"/api/delete", {"DELETE", "delete"}},
    };
    HttpHeaders headers;
    const auto origin = request.header("Origin");
    // Added ahead of the routing so that a 404 carries it too; without it a browser would hide the
    // response from a page of another origin.
    if (origin) headers.emplace_back("Access-Control-Allow-Origin", *origin);
    const auto route = routes.find(request.path);
    // A preflight has to be answered here, because OPTIONS is no route's method and would get the
    // 404 below. It uses up no scripted reply.
    if (request.method == "OPTIONS" && origin && route != routes.end()) {
        headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
        headers.emplace_back("Access-Control-Allow-Headers",
                             request.header("Access-Control-Request-Headers").value_or("Content-Type"));
        headers.emplace_back("Access-Control-Max-Age", "43200");
        writer.send(204, "", headers);
        return;
    }
    if (route == routes.end() || route->second.first != request.method) {
        headers.emplace_back("Content-Type", "text/plain");
        writer.send(404, "404 page not found", headers);
        return;
    }
    const std::string& endpoint = route->second.second;
    // With exceptions off, a missing or malformed body gives a discarded value, which the
    // is_object() checks below treat as having no fields.
    const Json body = Json::parse(request.body, nullptr, false);
    // With no fitting reply, a default one leads to the endpoint's built-in answer.
    const FakeReply reply = next_reply(endpoint, body).value_or(FakeReply{});

    // The delay comes before a hang or drop, so a reply that sets both waits first.
    if (reply.delay.count() > 0 && !writer.pause(reply.delay)) return;
    if (reply.hang) return writer.hang();
    if (reply.drop) return writer.close();

    const bool streams_by_nature = endpoint == "chat" || endpoint == "generate" || endpoint == "pull";
    bool stream = streams_by_nature;
    // The request can only turn streaming off: tags, version and delete stay unstreamed whatever
    // it says, unless the reply itself sets stream.
    if (body.is_object() && body.contains("stream") && body["stream"].is_boolean()) {
        stream = stream && body["stream"].get<bool>();
    }
    if (reply.stream) stream = *reply.stream;
    std::string model = kDefaultModel;
    for (const char* key : {"model", "name"}) {
        if (body.is_object() && body.contains(key) && body[key].is_string()) {
            model = body[key].get<std::string>();
            break;
        }
    }

    // The body as the lines the real server would write, each sent as one chunk when streaming.
    std::vector<std::string> lines;
    bool generated_stream = false;
    // The first that is set wins: body, then json, then error. A status of 400 or more without any
    // of them gets a general error text, and the endpoint's own answer comes last.
    if (reply.body) {
        lines.push_back(*reply.body);
    } else if (reply.json) {
        lines.push_back(reply.json->dump());
    } else if (reply.error || reply.status >= 400) {
        lines.push_back(Json{{"error", reply.error.value_or("fake model server error")}}.dump());
    } else if (endpoint == "chat" || endpoint == "generate") {
        const bool chat = endpoint == "chat";
        auto start_line = [&] { return Json{{"model", model}, {"created_at", created_at()}}; };
        auto with_text = [&](Json line, const std::string& text, const Json& tool_calls) {
            if (chat) {
                Json message{{"role", "assistant"}, {"content", text}};
                // Without tool calls the field is left out instead of being sent as null.
                if (!tool_calls.is_null()) message["tool_calls"] = tool_calls;
                line["message"] = std::move(message);
            } else {
                line["response"] = text;
            }
            return line;
        };
        // The chat reply puts done_reason before done, the generate reply after it.
        auto finish = [&](Json line) {
            if (chat) line["done_reason"] = reply.done_reason;
            line["done"] = true;
            if (!chat) {
                line["done_reason"] = reply.done_reason;
                line["context"] = Json::array({1, 2, 3});
            }
            add_metrics(line, reply.pieces.size());
            return line;
        };
        // Pieces "He" and "llo" stream as two lines with done false and a last line with empty
        // text and done true. Unstreamed, they become one object holding "Hello" and the final
        // fields. Tool calls get a line of their own before the last one.
        if (stream) {
            generated_stream = true;
            for (const auto& piece : reply.pieces) {
                Json line = with_text(start_line(), piece, nullptr);
                line["done"] = false;
                lines.push_back(line_of(line));
            }
            if (!reply.tool_calls.is_null()) {
                Json line = with_text(start_line(), "", reply.tool_calls);
                line["done"] = false;
                lines.push_back(line_of(line));
            }
            lines.push_back(line_of(finish(with_text(start_line(), "", nullptr))));
        } else {
            lines.push_back(finish(with_text(start_line(), joined(reply.pieces), reply.tool_calls)).dump());
        }
    } else if (endpoint == "pull") {
        std::vector<Json> statuses = reply.lines.value_or(std::vector<Json>{
            Json{{"status", "pulling manifest"}},
            Json{{"status", "pulling c6eb396dbd59"},
                 {"digest", "sha256:c6eb396dbd5992bbe3f5cdb947e8bbc0ee413d7c17e2beaae69f5d569cf982eb"},
                 {"total", 9608350718LL},
                 {"completed", 9608350718LL}},
            Json{{"status", "verifying sha256 digest"}},
            Json{{"status", "writing manifest"}},
            Json{{"status", "success"}},
        });
        if (stream) {
            generated_stream = true;
            for (const auto& status : statuses) lines.push_back(line_of(status));
        } else if (!statuses.empty()) {
            // An unstreamed pull reports only its last status; an empty list leaves the body
            // empty.
            lines.push_back(statuses.back().dump());
        }
    } else if (endpoint == "tags") {
        lines.push_back(Json{{"models", scenario_.models}}.dump());
    } else if (endpoint == "version") {
        lines.push_back(Json{{"version", scenario_.version}}.dump());
    }

    // Scripted chunk sizes, pauses or a hang need separate writes, so they force a chunked
    // response even for a single JSON object. close_after alone does not. A scripted error to a
    // streaming chat is therefore sent whole unless the reply asks otherwise.
    const bool chunked = generated_stream || (reply.stream && *reply.stream) || !reply.chunks.empty() ||
                         reply.interval.count() > 0 || reply.hang_after.has_value();
    const bool empty_body = endpoint == "delete" && lines.empty();
    // The line-based type needs both flags, so a tags answer cut into chunks keeps the JSON type.
    // A delete without a scripted body gets no content type.
    if (!empty_body) headers.emplace_back("Content-Type", chunked && stream ? kNdjsonType : kJsonType);

    // Joined before the lines are moved into chunks, since both ways of sending may need it.
    std::string whole = joined(lines);
    std::vector<std::string> chunks;
    if (reply.chunks.empty()) {
        chunks = std::move(lines);
    } else {
        std::string_view rest = whole;
        for (size_t size : reply.chunks) {
            if (rest.empty()) break;
            // Sizes are bytes and may cut through a line or a character. A 12-byte body with sizes
            // 5 and 4 gives chunks of 5, 4 and the remaining 3; sizes past the end are ignored.
            const size_t take = std::min(size, rest.size());
            chunks.emplace_back(rest.substr(0, take));
            rest.remove_prefix(take);
        }
        if (!rest.empty()) chunks.emplace_back(rest);
    }

    if (!chunked) {
        // The header announces the full length while the body stops short: for 100 bytes and
        // close_after 40, the client is promised 100, is given 40 and then loses the connection. A
        // limit at or past the end sends the body whole.
        if (reply.close_after && *reply.close_after < whole.size()) {
            headers.emplace_back("Content-Length", std::to_string(whole.size()));
            writer.send(reply.status, std::string_view(whole).substr(0, *reply.close_after), headers);
            return writer.close();
        }
        writer.send(reply.status, whole, headers);
        return;
    }
    if (!writer.begin_stream(reply.status, headers)) return;
    size_t sent = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        // With hang_after 2, chunks 0 and 1 go out and the third never does. The check precedes
        // the pause, so no interval is spent before hanging.
        if (reply.hang_after && i == *reply.hang_after) return writer.hang();
        if (i > 0 && reply.interval.count() > 0 && !writer.pause(reply.interval)) return;
        std::string_view chunk = chunks[i];
        // Counts bytes over all chunks: with 10-byte chunks and close_after 25, two go whole, the
        // third is cut to 5 bytes and the connection closes. A limit of exactly 30 sends the third
        // whole but still closes without ending the stream.
        if (reply.close_after && sent + chunk.size() >= *reply.close_after) {
            writer.write_chunk(chunk.substr(0, *reply.close_after - sent));
            return writer.close();
        }
        if (!writer.write_chunk(chunk)) return;
        sent += chunk.size();
    }
    // Reached when the limit lies at or past the last chunk, or past the last byte. The scripted
    // hang or close still replaces the normal end of the stream.
    if (reply.hang_after) return writer.hang();
    if (reply.close_after) return writer.close();
    writer.end_stream();
}

}  // namespace kivo::test
