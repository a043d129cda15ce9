#pragma once
// One command call as the shell hands it over, and the answer that settles it.

#include <functional>
#include <string>
#include <variant>

#include "common/json.h"

namespace kivo {

// A call that carried raw bytes instead of a JSON argument object.
struct RawBytes {
    std::string bytes;
};

using Payload = std::variant<Json, RawBytes>;

struct Answer {
    bool ok = false;   // true: resolve the page's call; false: reject it
    std::string json;  // compact JSON text: the value, or the error text as a JSON string
};

// Settles one call; the dispatcher calls it exactly once, on the UI thread.
using ReplyFn = std::function<void(Answer)>;

}  // namespace kivo
