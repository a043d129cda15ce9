#pragma once
// The one strict JSON reader. It reads either a generic value or a described record, from JSON
// text or from an already parsed value, and fails with one error text, the first fault met.
//
// Text rules: one value with nothing but white space (space, tab, line feed, carriage return)
// after it; no byte-order mark; at most 127 levels of arrays and objects, counting values that
// are skipped (the members of unknown keys) as much as values that are read; every error text ends
// with " at line {} column {}".
// Errors met while reading a parsed value carry no position.
//
// Generic values hold their object keys in ascending byte order; a repeated key keeps its last
// value unless the caller asks for duplicates to be refused.

#include "common/json.h"
#include "common/result.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct JsonReadOptions {
    // Refuse a repeated key anywhere in the value ("duplicate field `{}`") instead of keeping
    // the last one.
    bool reject_duplicate_keys = false;
};

// Reads JSON text as one generic value.
Result<Json> parse_json(std::string_view text, JsonReadOptions options = {});

// ---- Described values ----------------------------------------------------------------------

struct JsonKind;
using Kind = std::shared_ptr<const JsonKind>;

// How a record field may be left out.
enum class Presence {
    required,     // missing: "missing field `{}`"; has its place in the array form
    optional,     // missing in an object reads as null; has its place in the array form
    defaulted,    // missing reads as null in both forms (the array form may end before it)
    object_only,  // missing reads as null; not part of the array form
};

struct Field {
    std::string key;
    Kind kind;
    Presence presence = Presence::required;
};

// A field that may be missing or null (both read as null), with its place in the array form.
Field optional_field(std::string key, Kind kind);
// A field that may be missing or null, also at the end of the array form.
Field defaulted_field(std::string key, Kind kind);

enum class UnknownKeys { ignore, reject };

struct Variant {
    std::string tag;            // the `type` text, e.g. "run_command"
    std::string name;           // the variant's name in texts, e.g. "RunCommand"
    std::vector<Field> fields;  // in declared order
};

struct JsonKind {
    enum class Type {
        text,
        boolean,
        u8,
        u16,
        u32,
        u64,
        i64,
        f32,
        f64,
        any,
        optional,
        list,
        map,
        record,
        tagged,
        names
    };
    Type type;
    std::string name;           // record, enum or names name
    Kind element;               // optional, list, map
    std::vector<Field> fields;  // record
    UnknownKeys unknown_keys = UnknownKeys::ignore;
    std::vector<Variant> variants;  // tagged
    std::vector<std::string> tags;  // names
};

// The kinds. What a reader yields for each (every read value is a Json):
namespace kinds {
Kind text();     // string
Kind boolean();  // boolean
Kind u8();       // JSON integers only (2.0 is refused); yields an unsigned number
Kind u16();
Kind u32();
Kind u64();
Kind i64();                // yields a signed number
Kind f32();                // any JSON number; yields json_f32 of the value
Kind f64();                // any JSON number; yields a double
Kind any();                // any generic value, null included
Kind optional(Kind kind);  // null, or the kind
Kind list(Kind element);   // array
Kind map(Kind element);    // object with keys in byte order; a repeated key keeps its last value
// An object in declared field order with every field (left-out ones as null); also read from an
// array of the fields in declared order.
Kind record(std::string name, std::vector<Field> fields, UnknownKeys unknown = UnknownKeys::ignore);
// An internally tagged enum: an object whose `type` member names the variant, or an array whose
// first element does, followed by the variant's fields as in a record's array form; yields
// {"type": tag, fields in declared order}. Both array forms are read element by element, so the
// first fault met is the one reported.
Kind tagged(std::string name, std::vector<Variant> variants);
// An enum written as one of a fixed set of strings; yields the string.
Kind names(std::string name, std::vector<std::string> tags);
}  // namespace kinds

// Reads JSON text as a value of the kind.
Result<Json> read_json_as(std::string_view text, const Kind& kind);
// Reads JSON text as read_json_as does, refusing the same texts with the same error texts, but
// builds no value of kind `any`: each is checked and reads as null. A first look at a record
// whose large parts are wanted only once its small ones have been judged.
Result<Json> check_json_as(std::string_view text, const Kind& kind);
// Reads an already parsed value as a value of the kind.
Result<Json> read_value_as(const Json& value, const Kind& kind);

// ---- Command arguments ---------------------------------------------------------------------

// Reads one argument of a command call by its key. `payload` is the call's JSON value, or null
// when the call carried raw bytes. An optional argument that is missing or null yields null.
// Failures are whole rejection texts: "invalid args `{key}` for command `{command}`: {reason}".
Result<Json> read_argument(const Json* payload, std::string_view command, std::string_view key,
                           const Kind& kind, bool optional = false);

}  // namespace kivo
