/*
 * Builds the script that gives a page its invoke and listen functions, and reads and answers the
 * messages that script posts. The token is written into the script, comes back with each message
 * and is compared before the message's kind or command is looked at. Calls and polls share one
 * message format and one reply format, {"ok", "value" or "error"}, which the script turns back
 * into a resolved or rejected promise. Events reach the page as replies to a poll that the script
 * repeats for as long as polls succeed.
 */
#include "shell/bridge.h"

#include "common/json_reader.h"
#include "common/random.h"
#include "pages/policy.h"

namespace kivo {
namespace {

// Runs before any script of the page. The page's own code may replace globals later, so
// everything the bridge relies on is taken now; the token lives only in this closure.
constexpr std::string_view kScriptHead = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[)JS";

// Starts by closing the bracket that the head left open, around the handler name. The script stops
// without defining anything when the handler is missing or the bridge is already there, so a
// second injection does no harm to the first.
constexpr std::string_view kScriptMiddle = R"JS(];
  if (!handler || Object.prototype.hasOwnProperty.call(window, '__KIVO_IPC__')) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const freeze = Object.freeze;
  const token = )JS";

// Polling starts with the first listener, and each answer sends the next poll. If the page comes
// back while round 1 still waits, round 2 starts; a late answer to round 1 is still delivered, but
// 1 !== 2, so it sends no further poll. A failed poll of the current round clears the flag, and
// the next listen starts again. Handlers are copied before the calls, so one may remove itself
// while events are delivered.
constexpr std::string_view kScriptTail = R"JS(;
  const on = window.addEventListener.bind(window);
  // Every message is one object literal without a prototype: no setter or getter the page puts
  // on Object.prototype (a 'token' setter, a 'toJSON' getter) ever sees it or its token.
  const send = (message) => post(stringify(message)).then((text) => {
    const answer = parse(text);
    if (answer.ok) return answer.value;
    throw answer.error;
  });
  const listeners = new Map();
  let nextId = 1;
  let polling = false;
  // Each start of the event loop is a round; an answer of an older round ends that round only.
  let round = 0;
  const poll = (mine) => {
    send({ __proto__: null, kind: 'poll', token }).then((events) => {
      for (const { event, payload } of events) {
        const handlers = listeners.get(event);
        if (!handlers) continue;
        for (const handler of [...handlers.values()]) {
          try { handler(payload); } catch (e) { console.error(e); }
        }
      }
      if (mine === round) poll(mine);
    }, () => { if (mine === round) polling = false; });
  };
  const startPolling = () => { polling = true; poll(++round); };
  // A page shown again from the back/forward cache keeps its listeners, but its waiting poll
  // was dropped when the other page came: poll again.
  on('pageshow', (event) => { if (event.persisted && listeners.size > 0) startPolling(); });
  const invoke = (cmd, args) => {
    if (typeof cmd !== 'string') return Promise.reject('command name must be a string');
    return send({ __proto__: null, kind: 'invoke', cmd, args: args === undefined ? {} : args, token });
  };
  const listen = (event, handler) => {
    if (typeof event !== 'string' || typeof handler !== 'function')
      return Promise.reject('listen takes an event name and a function');
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    if (!polling) startPolling();
    return Promise.resolve(() => {
      const handlers = listeners.get(event);
      if (handlers) handlers.delete(id);
    });
  };
  Object.defineProperty(window, '__KIVO_IPC__', {
    value: freeze({ invoke, listen }), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view token) {
    std::string script;
    script += kScriptHead;
    // A JSON string is also a valid JavaScript literal, so write_json supplies both the quotes and
    // the escaping.
    script += write_json(Json(std::string(kBridgeHandlerName)));
    script += kScriptMiddle;
    script += write_json(Json(std::string(token)));
    script += kScriptTail;
    return script;
}

bool bridge_origin_allowed(std::string_view page_uri, bool dev_build) {
    // Only the origin counts: scheme, host and port exactly as the page's address has them.
    if (page_uri.find("://") == std::string_view::npos) return false;
    std::string_view origin = origin_of(page_uri);
    return origin == kAppOrigin || (dev_build && origin == kDevServerOrigin);
}

Result<BridgeRequest> read_bridge_message(std::string_view text, std::string_view token) {
    // JSON.stringify never repeats a key; a message that does was not written by the script.
    auto parsed = parse_json(text, JsonReadOptions{.reject_duplicate_keys = true});
    if (!parsed) return err("not JSON: " + parsed.error());
    const Json& message = *parsed;
    if (!message.is_object()) return err("not an object");
    auto presented = message.find("token");
    // The order matters: the type is tested before get_ref, which may only be asked for a string
    // when the value is one.
    if (presented == message.end() || !presented->is_string() ||
        !secret_equals(presented->get_ref<const std::string&>(), token))
        return err("missing or wrong token");
    auto kind = message.find("kind");
    if (kind == message.end() || !kind->is_string()) return err("no kind");
    // A poll needs nothing but the token and its kind; other fields are ignored.
    if (*kind == "poll") return BridgeRequest{BridgePoll{}};
    if (*kind != "invoke") return err("unknown kind");
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return err("no command name");
    auto args = message.find("args");
    // Missing arguments become {}; given ones are handed on unchanged, for the command to judge.
    return BridgeRequest{
        BridgeInvoke{cmd->get<std::string>(), args == message.end() ? Json::object() : *args}};
}

std::string bridge_reply(const Answer& answer) {
    // answer.json is already JSON text; it is spliced in, not parsed again.
    return std::string(answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + answer.json + "}";
}

std::string bridge_events_reply(const std::vector<BridgeEvent>& events) {
    Json list = Json::array();
    // Keeps the order of the events, which is the order in which the page calls its handlers.
    for (const auto& e : events) list.push_back(json_object({{"event", e.event}, {"payload", e.payload}}));
    return write_json(json_object({{"ok", true}, {"value", std::move(list)}}));
}

}  // namespace kivo
