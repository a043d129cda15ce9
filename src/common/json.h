#pragma once
// The JSON value type and the one writer of JSON text. Every JSON text the programs write goes
// through write_json, so key orders, number forms and escapes are the same everywhere.
//
// Two kinds of objects share the value type:
// - a record keeps its members in the order they were added (its declared field order);
// - a generic object keeps its keys in ascending byte order: build it with json_object, or
//   build it freely and call sort_keys once before writing.

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo {

using Json = nlohmann::ordered_json;

enum class JsonLayout {
    compact,  // no white space at all
    pretty,   // two spaces per level, "key": value, empty containers as [] and {}
};

// Writes a value as JSON text. Invalid UTF-8 in strings (and keys) becomes U+FFFD; only the
// quotation mark, the backslash and control characters are escaped; doubles take their shortest
// round-trip form (format_double), a non-finite double is written as null.
std::string write_json(const Json& value, JsonLayout layout = JsonLayout::compact);
void append_json(std::string& out, const Json& value, JsonLayout layout = JsonLayout::compact);

// Appends the quoted, escaped JSON form of a text.
void append_json_string(std::string& out, std::string_view text);

// The shortest decimal form that reads back as the same double: ".0" added when the form has
// neither fraction nor exponent (1.0, -0.0, 1000000000000000.0); exponent form (1e16, 1.5e-7,
// 1e21) when the decimal exponent is below -5 or above 15.
std::string format_double(double value);

// The double whose shortest form is the float's own shortest form, so a 32-bit value held in a
// Json writes as it would as a float: json_f32(0.3f) writes 0.3, not 0.30000001192092896.
double json_f32(float value);

// Members of an object, in the order they were met.
using JsonMembers = std::vector<std::pair<std::string, Json>>;

// A generic object from members given in any order: keys in ascending byte order, a repeated key
// keeps its last value. Takes n log n in the member count (nothing is searched member by member).
Json json_object(std::initializer_list<std::pair<std::string, Json>> members);
Json json_object(JsonMembers members);

// Puts the keys of every object in a generic value, at every depth, in ascending byte order.
// Not for values that hold records, whose declared order it would lose.
void sort_keys(Json& value);

}  // namespace kivo
