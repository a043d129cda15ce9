/*
 * Reads JSON into generic values or checks it against a described shape, the kind. The readers in
 * the second half walk a source one step at a time: they peek, then take a scalar, skip, or enter
 * a container and ask for its elements or keys. One source scans text and adds line and column to
 * its errors; the other walks a value already parsed and adds none. Callers must peek before
 * entering a container, and must leave it through the call that reports its end. Entry points on
 * text also refuse anything but white space after the value.
 */
#include "common/json_reader.h"

#include "common/text.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace kivo {
namespace {

// Integers and floating point share one entry because the first byte of a number does not tell
// them apart; read_integer separates them after the number has been read.
enum class ValueKind { null, boolean, number, string, array, object };

// What the kind readers walk over: JSON text or a parsed value, behind one interface so both
// sources give the same texts in the same order.
class Source {
  public:
    virtual ~Source() = default;
    // The kind of the next value, without consuming it.
    virtual Result<ValueKind> peek() = 0;
    // Consumes the next value, which is null, a boolean, a number or a string.
    virtual Result<Json> scalar() = 0;
    // Consumes the next value as a generic value.
    virtual Result<Json> value() = 0;
    // Consumes the next value of kind `any`: a generic value unless the source only checks those.
    virtual Result<Json> any() { return value(); }
    // Consumes the next value without judging it.
    virtual Result<void> skip() = 0;
    // Steps into the next value. The caller must have peeked and found an array: neither source
    // checks again, and the text source relies on peek having moved it to the bracket. The level
    // is left by has_element answering false or by end_array, not by both, since each of them
    // drops the level.
    virtual Result<void> enter_array() = 0;
    // Whether another element follows; false ends the array.
    virtual Result<bool> has_element() = 0;
    // Ends an array whose wanted elements have all been read.
    virtual Result<void> end_array() = 0;
    // The same precondition as for enter_array, with an object. The level is left when next_key
    // answers none.
    virtual Result<void> enter_object() = 0;
    // The next member's key; none ends the object.
    virtual Result<std::optional<std::string>> next_key() = 0;
    // An error text for a fault found at the current place.
    virtual std::string fail(std::string message) const = 0;
};

std::string describe_string(const std::string& s) {
    std::string out = "string \"";
    for (char c : s) {
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\0':
                out.append("\\0");
                break;
            default: {
                auto u = static_cast<unsigned char>(c);
                if (u < 0x20 || u == 0x7f) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out.append("\\u{");
                    // The high digit is left out when it is zero, so the number in braces has one
                    // or two digits.
                    if (u >> 4) out.push_back(hex[u >> 4]);
                    out.push_back(hex[u & 0xf]);
                    out.push_back('}');
                } else {
                    out.push_back(c);
                }
            }
        }
    }
    out.push_back('"');
    return out;
}

// How a found value is named in "invalid type: {}, expected {}".
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return describe_string(v.get_ref<const std::string&>());
        case Json::value_t::number_unsigned:
            return format_text("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_integer:
            return format_text("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_float:
            // format_double keeps a fraction or an exponent in the text, so 1.0 is reported as
            // `1.0` and cannot be mistaken for the integer 1.
            return format_text("floating point `{}`", format_double(v.get<double>()));
        case Json::value_t::boolean:
            return format_text("boolean `{}`", v.get<bool>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

// Lists the accepted names at the end of an "unknown field" or "unknown variant" text. One name
// gives "expected `a`", two give "expected `a` or `b`", three give "expected one of `a`, `b`,
// `c`"; with no names the caller's own wording is used.
std::string backquoted_list(const std::vector<std::string>& names, std::string_view none_text) {
    if (names.empty()) return std::string(none_text);
    if (names.size() == 1) return format_text("expected `{}`", names[0]);
    if (names.size() == 2) return format_text("expected `{}` or `{}`", names[0], names[1]);
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.append(", ");
        out.append(format_text("`{}`", names[i]));
    }
    return out;
}

// ---- Text ----------------------------------------------------------------------------------

class TextSource final : public Source {
  public:
    // build_any false: values of kind `any` are checked as skip() checks them and read as null.
    TextSource(std::string_view text, JsonReadOptions options, bool build_any = true)
        : s_(text), options_(options), build_any_(build_any) {}

    // Judges the value by its first byte alone, so a kind of null or number does not mean that the
    // rest is well formed. It consumes the pending colon and white space but not the value, and
    // may be called repeatedly: a second call finds the flag cleared and stands on the same byte.
    Result<ValueKind> peek() override {
        if (auto r = take_colon(); !r) return err(std::move(r).error());
        skip_ws();
        if (at_end()) return err(peek_error("EOF while parsing a value"));
        switch (s_[i_]) {
            case 'n':
                return ValueKind::null;
            case 't':
            case 'f':
                return ValueKind::boolean;
            case '"':
                return ValueKind::string;
            case '[':
                return ValueKind::array;
            case '{':
                return ValueKind::object;
            default:
                if (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9')) return ValueKind::number;
                return err(peek_error("expected value"));
        }
    }

    // Peeks again so that the colon and white space are behind it even if the caller did not peek.
    // The caller must have ruled out arrays and objects, because parse_scalar takes any byte it
    // does not recognise for the start of a number.
    Result<Json> scalar() override {
        auto kind = peek();
        if (!kind) return err(std::move(kind).error());
        return parse_scalar();
    }

    Result<Json> value() override { return parse_any(true); }

    // In checking mode the value is scanned and a null stands in for it, which avoids building a
    // tree that nobody reads. Callers that need the real content whatever the mode, as read_tagged
    // does for the members it holds back, call value() instead.
    Result<Json> any() override {
        if (build_any_) return value();
        if (auto r = skip(); !r) return err(std::move(r).error());
        return Json(nullptr);
    }

    // Syntax, string encoding and the depth limit are still enforced here. Repeated keys are not,
    // even when the options refuse them, because parse_any tracks keys only while it builds.
    Result<void> skip() override {
        auto r = parse_any(false);
        if (!r) return err(std::move(r).error());
        return {};
    }

    Result<void> enter_array() override { return enter(); }
    Result<void> enter_object() override { return enter(); }

    Result<bool> has_element() override {
        return next_entry(']', "EOF while parsing a list", "expected `,` or `]`");
    }

    // Called when the wanted elements have been read and has_element has not yet answered false.
    // In `[1,2]` with one wanted element, the comma is stepped over and the error points at the 2;
    // `[1,]` gets the trailing comma text instead.
    Result<void> end_array() override {
        skip_ws();
        if (at_end()) return err(peek_error("EOF while parsing a list"));
        if (s_[i_] == ']') {
            leave();
            return {};
        }
        if (s_[i_] == ',') {
            ++i_;
            skip_ws();
            if (!at_end() && s_[i_] == ']') return err(peek_error("trailing comma"));
        }
        return err(peek_error("trailing characters"));
    }

    // Leaves the colon unread and only notes that it is due. The reader can then refuse an unknown
    // or repeated key with the error placed right after the key, before anything behind it is
    // looked at; the next peek or parse_any takes the colon.
    Result<std::optional<std::string>> next_key() override {
        auto more = next_entry('}', "EOF while parsing an object", "expected `,` or `}`");
        if (!more) return err(std::move(more).error());
        if (!*more) return std::optional<std::string>();
        if (s_[i_] != '"') return err(peek_error("key must be a string"));
        auto key = parse_string();
        if (!key) return err(std::move(key).error());
        colon_pending_ = true;
        return std::optional<std::string>(std::move(*key));
    }

    // Uses the bytes consumed so far, so after a scalar has been read the column is that of its
    // last byte.
    std::string fail(std::string message) const override { return message + position(i_); }

    // After the value: nothing but white space.
    Result<void> finish() {
        // parse_any and the kind readers stop right after their value, so without this step a text
        // such as `1 2` would be accepted as 1.
        skip_ws();
        if (!at_end()) return err(peek_error("trailing characters"));
        return {};
    }

  private:
    bool at_end() const { return i_ >= s_.size(); }

    void skip_ws() {
        while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // Line and column of the byte before `index` (column 0 when no byte of its line came yet).
    std::string position(std::size_t index) const {
        // Counted from the start of the text each time, so that parsing itself need not track
        // lines; the cost arises only when an error is built. For the text `{`, newline, `x` and
        // index 3, the line is 2, line_start is 2 and the column is 1.
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t j = 0; j < index && j < s_.size(); ++j) {
            if (s_[j] == '\n') {
                ++line;
                line_start = j + 1;
            }
        }
        return format_text(" at line {} column {}", line, index - line_start);
    }
    // For faults in bytes already consumed: the column is that of the last byte taken.
    std::string error(std::string_view message) const { return std::string(message) + position(i_); }
    // For faults in the byte about to be read, hence one further than error(). At the end of the
    // text there is no such byte, so the index is held to the text's size. In `[1,]` the fault is
    // found with i_ at 3, which gives column 4.
    std::string peek_error(std::string_view message) const {
        return std::string(message) + position(std::min(s_.size(), i_ + 1));
    }

    // Before each element or member: whether one follows; false consumes the closing bracket.
    Result<bool> next_entry(char close, std::string_view eof_text, std::string_view comma_text) {
        // On true the source stands on the first byte of the element or key, with the comma and
        // white space behind it. On false the closing bracket is consumed and the level is
        // dropped, so the caller must not ask this level again.
        skip_ws();
        if (at_end()) return err(peek_error(eof_text));
        if (s_[i_] == close) {
            leave();
            return false;
        }
        // A comma is required only from the second entry on. A comma before the first one is
        // therefore left in place and refused by whatever reads the entry, as in `[,1]`.
        if (!first_.back()) {
            if (s_[i_] != ',') return err(peek_error(comma_text));
            ++i_;
            skip_ws();
            if (at_end()) return err(peek_error("EOF while parsing a value"));
            // The closing bracket was already ruled out before the comma, so meeting it here means
            // that the comma had nothing after it.
            if (s_[i_] == close) return err(peek_error("trailing comma"));
        }
        first_.back() = false;
        return true;
    }

    // Does nothing unless a key has just been read, which lets peek and parse_any call it at the
    // start of any value. The flag is cleared before the colon is looked for, so one key asks for
    // one colon.
    Result<void> take_colon() {
        if (!colon_pending_) return {};
        colon_pending_ = false;
        skip_ws();
        if (at_end()) return err(peek_error("EOF while parsing an object"));
        if (s_[i_] != ':') return err(peek_error("expected `:`"));
        ++i_;
        return {};
    }

    Result<void> enter() {
        // Counting down from 128 and refusing at zero lets 127 containers be open at once; the
        // 128th is refused. The same counter serves parse_any, so levels entered by the kind
        // readers and levels inside a generic value add up. This also bounds the recursion of the
        // kind readers over nested text.
        if (--remaining_depth_ == 0) return err(peek_error("recursion limit exceeded"));
        ++i_;
        first_.push_back(true);
        return {};
    }
    // Undoes enter() step by step: the bracket is consumed, the depth is given back and the
    // first-entry flag of the enclosing level is on top again.
    void leave() {
        ++i_;
        ++remaining_depth_;
        first_.pop_back();
    }

    // The first letter was matched by the caller's switch, so comparison starts at the second. A
    // wrong letter is consumed before the error is made, so the column names that letter: `nulx`
    // is refused at column 4.
    Result<Json> parse_literal(std::string_view word, Json value) {
        ++i_;
        for (char expected : word.substr(1)) {
            if (at_end()) return err(error("EOF while parsing a value"));
            if (s_[i_++] != expected) return err(error("expected ident"));
        }
        return value;
    }

    // Expects i_ on the first byte of a scalar, with peek having vouched for that byte. Only the
    // first byte chooses the branch; each branch checks the rest.
    Result<Json> parse_scalar() {
        switch (s_[i_]) {
            case 'n':
                return parse_literal("null", Json(nullptr));
            case 't':
                return parse_literal("true", Json(true));
            case 'f':
                return parse_literal("false", Json(false));
            case '"': {
                auto s = parse_string();
                if (!s) return err(std::move(s).error());
                return Json(std::move(*s));
            }
            default:
                return parse_number();
        }
    }

    bool digit_next() const { return !at_end() && s_[i_] >= '0' && s_[i_] <= '9'; }

    // Scans the number by JSON's grammar first and converts it afterwards, since std::from_chars
    // would by itself stop at the longest part it understands. Non-negative integers become
    // unsigned 64-bit values, negative ones signed, and the rest doubles.
    Result<Json> parse_number() {
        const std::size_t start = i_;
        const bool negative = s_[i_] == '-';
        if (negative) ++i_;
        if (at_end()) return err(error("EOF while parsing a value"));
        if (s_[i_] == '0') {
            ++i_;
            // JSON allows no leading zeros: `0` and `0.5` pass, `01` is refused at the 1.
            if (digit_next()) return err(peek_error("invalid number"));
        } else if (s_[i_] >= '1' && s_[i_] <= '9') {
            while (digit_next()) ++i_;
        } else {
            ++i_;
            return err(error("invalid number"));
        }
        // Remembers where the integer digits stop, so that overflows() can be given those digits
        // and the fraction with exponent separately.
        const std::size_t int_end = i_;
        bool is_float = false;
        if (!at_end() && s_[i_] == '.') {
            ++i_;
            if (at_end()) return err(peek_error("EOF while parsing a value"));
            if (!digit_next()) return err(peek_error("invalid number"));
            while (digit_next()) ++i_;
            is_float = true;
        }
        if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (at_end()) return err(error("EOF while parsing a value"));
            if (!digit_next()) {
                ++i_;
                return err(error("invalid number"));
            }
            while (digit_next()) ++i_;
            is_float = true;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i_;
        if (!is_float) {
            // -0 reads as a double so its sign survives a round trip.
            if (negative) {
                std::int64_t n = 0;
                auto r = std::from_chars(first, last, n);
                // A negative integer below the 64-bit range fails this test too and goes on to be
                // read as a double, as does minus zero.
                if (r.ec == std::errc() && n != 0) return Json(n);
            } else {
                std::uint64_t n = 0;
                auto r = std::from_chars(first, last, n);
                // 18446744073709551615 still fits and stays exact; 18446744073709551616 does not,
                // and falls through to the nearest double.
                if (r.ec == std::errc()) return Json(n);
            }
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        // std::from_chars reports the same error for a number too large and for one too small, and
        // leaves d untouched, so the two have to be told apart from the digits. The sign is cut
        // off first: `-12.5e400` is passed as `12` and `.5e400`.
        if (r.ec == std::errc::result_out_of_range) {
            if (overflows(s_.substr(start + (negative ? 1 : 0), int_end - start - (negative ? 1 : 0)),
                          s_.substr(int_end, i_ - int_end))) {
                return err(error("number out of range"));
            }
            // Too small for a double reads as zero and keeps its sign: 1e-400 gives 0.0 and
            // -1e-400 gives -0.0.
            d = negative ? -0.0 : 0.0;
        } else if (r.ec != std::errc() || !std::isfinite(d)) {
            return err(error("number out of range"));
        }
        return Json(d);
    }

    // Whether an out-of-range number is too large (rather than too small) for a double.
    static bool overflows(std::string_view int_part, std::string_view rest) {
        long magnitude = 0;  // decimal position of the first non-zero digit
        auto nonzero = int_part.find_first_not_of('0');
        if (nonzero != std::string_view::npos) {
            magnitude = static_cast<long>(int_part.size() - nonzero);
        } else if (!rest.empty() && rest.front() == '.') {
            // With no non-zero integer digit, the zeros after the point lower the magnitude. For
            // `0.00123e-400` the fraction is `00123`, its first non-zero digit is at 2, and the
            // magnitude starts at -2.
            auto frac_end = rest.find_first_of("eE");
            auto frac =
                rest.substr(1, frac_end == std::string_view::npos ? std::string_view::npos : frac_end - 1);
            auto nz = frac.find_first_not_of('0');
            magnitude = nz == std::string_view::npos ? 0 : -static_cast<long>(nz);
        }
        auto e = rest.find_first_of("eE");
        if (e != std::string_view::npos) {
            auto exp_text = rest.substr(e + 1);
            // The sign is taken off by hand because std::from_chars does not accept a plus sign; a
            // minus is applied when the exponent is added below.
            bool neg = !exp_text.empty() && exp_text.front() == '-';
            if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+'))
                exp_text.remove_prefix(1);
            long exp = 0;
            auto r = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
            if (r.ec != std::errc()) exp = 1L << 40;  // too many digits: far beyond either limit
            magnitude += neg ? -exp : exp;
        }
        // The sign is enough, because this is asked only of numbers already known to be out of
        // range, and those lie far from 1 on either side. `1e400` gives 1 + 400 = 401, too large;
        // `0.00123e-400` gives -2 - 400 = -402, too small.
        return magnitude > 0;
    }

    // Reads exactly four hex digits, the first being the highest: `00e9` builds up to 0xe9. Each
    // byte is consumed before it is judged, so the column of an error names the wrong digit.
    Result<unsigned> hex4() {
        unsigned n = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return err(error("EOF while parsing a string"));
            char c = s_[i_++];
            n <<= 4;
            if (c >= '0' && c <= '9')
                n |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                n |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                n |= static_cast<unsigned>(c - 'A' + 10);
            else
                return err(error("invalid escape"));
        }
        return n;
    }

    // At the opening quotation mark.
    Result<std::string> parse_string() {
        ++i_;
        std::string out;
        while (true) {
            // Plain bytes are taken in runs up to the next quotation mark, backslash or control
            // byte, and appended in one go. The cast matters where char is signed: bytes from 0x80
            // up would otherwise compare as less than 0x20 and end the run.
            const std::size_t run = i_;
            while (!at_end() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20)
                ++i_;
            std::string_view raw = s_.substr(run, i_ - run);
            // Checking run by run is enough, because the bytes of a multi-byte character are all
            // 0x80 or above and so cannot be one of the bytes that end a run. The check comes
            // before the end-of-text test, so a text cut inside a character is reported as bad
            // encoding.
            if (!is_valid_utf8(raw)) return err(error("invalid unicode code point"));
            out.append(raw);
            if (at_end()) return err(error("EOF while parsing a string"));
            // The run ended at a quotation mark, a backslash or a control byte, so whatever is
            // neither of the first two is a control byte, which JSON requires to be escaped.
            char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\')
                return err(error("control character (\\u0000-\\u001F) found while parsing a string"));
            if (at_end()) return err(error("EOF while parsing a string"));
            char e = s_[i_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    auto n = hex4();
                    if (!n) return err(std::move(n).error());
                    char32_t cp = *n;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return err(error("lone leading surrogate in hex escape"));
                    // A character above U+FFFF is written as two escapes, a high half followed by
                    // a low half. The second escape must come directly after the first, so its
                    // backslash, its `u` and its range are each checked before the halves are
                    // joined.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (at_end()) return err(error("EOF while parsing a string"));
                        if (s_[i_] != '\\') {
                            ++i_;
                            return err(error("unexpected end of hex escape"));
                        }
                        ++i_;
                        if (at_end()) return err(error("EOF while parsing a string"));
                        if (s_[i_] != 'u') {
                            ++i_;
                            return err(error("unexpected end of hex escape"));
                        }
                        ++i_;
                        auto low = hex4();
                        if (!low) return err(std::move(low).error());
                        if (*low < 0xDC00 || *low > 0xDFFF)
                            return err(error("lone leading surrogate in hex escape"));
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    return err(error("invalid escape"));
            }
        }
    }

    // One whole value, built or skipped; the depth limit holds for both. Iterative, so no value
    // can exhaust the stack.
    Result<Json> parse_any(bool build) {
        // The value may follow a key handed out by next_key, whose colon is still unread. Keys met
        // inside this function take their own colon at once.
        if (auto r = take_colon(); !r) return err(std::move(r).error());
        // When skipping, nothing is stored, so there is no set of earlier keys to compare with and
        // repeated keys pass.
        const bool unique_keys = build && options_.reject_duplicate_keys;
        // One open container. The flag `object` decides which of the other members are in use; an
        // array uses only `array`, and an object fills either `members` or `by_key`, according to
        // unique_keys.
        struct Frame {
            bool object;
            Json array;
            // An object's members: in the order read, sorted and deduplicated when it ends; or,
            // when duplicates are refused, kept by key as they come, with the current one's slot.
            JsonMembers members;
            std::map<std::string, Json> by_key;
            Json* slot = nullptr;
            std::string key;
        };
        std::vector<Frame> stack;
        // Counts against the same depth limit as enter(), but keeps its own stack: first_ is not
        // touched, since the commas are handled in the loop below.
        auto open = [&](bool object) -> Result<void> {
            if (--remaining_depth_ == 0) return err(peek_error("recursion limit exceeded"));
            ++i_;
            stack.push_back(Frame{object, Json::array(), {}, {}, nullptr, {}});
            return {};
        };
        // Ends the innermost container and hands back its finished value. The frame is moved out
        // before it is popped, so references to the top of the stack are dead afterwards. When
        // skipping, the frame is empty and so is the value, which the caller then drops.
        auto close = [&]() -> Json {
            ++i_;
            ++remaining_depth_;
            Frame f = std::move(stack.back());
            stack.pop_back();
            if (!f.object) return std::move(f.array);
            if (!unique_keys) return json_object(std::move(f.members));
            Json::object_t out;
            out.reserve(f.by_key.size());
            // The map yields its keys in ascending byte order, the order a generic object must
            // have, and each is known to be unique, so the members are appended directly.
            // Extracting the node allows the key to be moved, which a reference into the map,
            // where keys are const, would not.
            while (!f.by_key.empty()) {
                auto node = f.by_key.extract(f.by_key.begin());
                out.emplace_back(std::move(node.key()), std::move(node.mapped()));
            }
            return Json(std::move(out));
        };
        // Reads a key and its colon, at the opening quotation mark.
        auto key = [&]() -> Result<void> {
            auto k = parse_string();
            if (!k) return err(std::move(k).error());
            if (unique_keys) {
                // try_emplace puts a null under the new key and so reserves the place; the slot
                // receives the real value once it is complete. A repeated key is refused right
                // here, before its colon and value are read.
                auto [slot, fresh] = stack.back().by_key.try_emplace(std::move(*k));
                if (!fresh) return err(error(format_text("duplicate field `{}`", slot->first)));
                stack.back().slot = &slot->second;
            } else {
                stack.back().key = std::move(*k);
            }
            colon_pending_ = true;
            return take_colon();
        };

        // Each round starts where a value must begin. It either opens a non-empty container and
        // goes round again for its first value, or completes one value and lets the inner loop
        // place it.
        while (true) {
            Json done;
            bool have_value = false;
            skip_ws();
            if (at_end()) return err(peek_error("EOF while parsing a value"));
            char c = s_[i_];
            if (c == '[' || c == '{') {
                if (auto r = open(c == '{'); !r) return err(std::move(r).error());
                skip_ws();
                if (at_end())
                    return err(
                        peek_error(c == '[' ? "EOF while parsing a list" : "EOF while parsing an object"));
                // An empty container is a complete value at once. This has to be settled here,
                // because the start of a round expects a value and would refuse a closing bracket.
                if (s_[i_] == (c == '[' ? ']' : '}')) {
                    done = close();
                    have_value = true;
                } else if (c == '{') {
                    if (s_[i_] != '"') return err(peek_error("key must be a string"));
                    if (auto r = key(); !r) return err(std::move(r).error());
                    continue;
                } else {
                    continue;
                }
            } else {
                // Peek serves to refuse a byte that cannot start a value; parse_scalar relies on
                // that. The colon has been taken already, so its other step has nothing to do.
                auto kind = peek();
                if (!kind) return err(std::move(kind).error());
                auto v = parse_scalar();
                if (!v) return err(std::move(v).error());
                done = std::move(*v);
                have_value = true;
            }
            // A value is complete: place it in its container, and close containers that end.
            while (have_value) {
                // The outermost value is complete. What follows it in the text is left for the
                // caller, since this may be a value in the middle of a container that a kind
                // reader is walking.
                if (stack.empty()) return done;
                Frame& top = stack.back();
                if (build) {
                    if (top.object) {
                        if (unique_keys) {
                            *top.slot = std::move(done);
                        } else {
                            top.members.emplace_back(std::move(top.key), std::move(done));
                        }
                    } else {
                        top.array.push_back(std::move(done));
                    }
                }
                skip_ws();
                const char end = top.object ? '}' : ']';
                if (at_end())
                    return err(
                        peek_error(top.object ? "EOF while parsing an object" : "EOF while parsing a list"));
                if (s_[i_] == end) {
                    // The closed container becomes the finished value and the loop runs again to
                    // place it in its parent. For `[[1]]` this happens twice after the 1. The
                    // reference `top` is taken anew on the next pass because its frame is gone.
                    done = close();
                    continue;
                }
                if (s_[i_] != ',')
                    return err(peek_error(top.object ? "expected `,` or `}`" : "expected `,` or `]`"));
                ++i_;
                skip_ws();
                if (at_end()) return err(peek_error("EOF while parsing a value"));
                if (s_[i_] == end) return err(peek_error("trailing comma"));
                // An object needs its next key read before the outer loop can look for a value; an
                // array can go straight on.
                if (top.object) {
                    if (s_[i_] != '"') return err(peek_error("key must be a string"));
                    if (auto r = key(); !r) return err(std::move(r).error());
                }
                have_value = false;
            }
        }
    }

    // A view only: the text must outlive the source.
    std::string_view s_;
    JsonReadOptions options_;
    bool build_any_ = true;
    // Index of the next unread byte. It is advanced only past bytes known to exist, so it stays at
    // or below the text's size.
    std::size_t i_ = 0;
    int remaining_depth_ = 128;
    // Set once a key has been read and its colon has not; the next value may not start before it
    // is cleared.
    bool colon_pending_ = false;
    std::vector<bool> first_;  // per open array or object: no element read yet
};

// ---- Parsed value --------------------------------------------------------------------------

class ValueSource final : public Source {
  public:
    // Keeps a pointer to the root and later to parts of it, so the value must stay alive and
    // unchanged while the source is in use.
    explicit ValueSource(const Json& root) : next_(&root) {}

    Result<ValueKind> peek() override {
        switch (next_->type()) {
            case Json::value_t::boolean:
                return ValueKind::boolean;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
            case Json::value_t::number_float:
                return ValueKind::number;
            case Json::value_t::string:
                return ValueKind::string;
            case Json::value_t::array:
                return ValueKind::array;
            case Json::value_t::object:
                return ValueKind::object;
            default:
                return ValueKind::null;
        }
    }
    // Nothing has to be consumed here: has_element and next_key already moved the iterator past
    // this value when they made it the current one.
    Result<Json> scalar() override { return *next_; }
    Result<Json> value() override {
        // Copied because the source only borrows the value, and sorted because the borrowed value
        // may hold its keys in any order, whereas a generic value must have them in ascending byte
        // order at every depth.
        Json v = *next_;
        sort_keys(v);
        return v;
    }
    // The iterator already stands behind the current value, so there is nothing to pass over and
    // no syntax left to check.
    Result<void> skip() override { return {}; }
    Result<void> enter_array() override {
        // The iterators work for arrays and objects alike, which is why enter_object can share
        // this. The size is kept for the error text of end_array, where the iterators alone no
        // longer tell it.
        stack_.push_back(Frame{next_->begin(), next_->end(), next_->size()});
        return {};
    }
    Result<void> enter_object() override { return enter_array(); }
    Result<bool> has_element() override {
        Frame& f = stack_.back();
        if (f.it == f.end) {
            stack_.pop_back();
            return false;
        }
        // The element becomes current and the iterator moves on at once, so the caller is free to
        // read the element, enter it or ignore it.
        next_ = &*f.it;
        ++f.it;
        return true;
    }
    Result<void> end_array() override {
        Frame f = stack_.back();
        stack_.pop_back();
        // Elements are left over. For three elements where two were wanted, the text names the
        // full length, 3, rather than the number left.
        if (f.it != f.end)
            return err(format_text("invalid length {}, expected fewer elements in array", f.size));
        return {};
    }
    Result<std::optional<std::string>> next_key() override {
        Frame& f = stack_.back();
        if (f.it == f.end) {
            stack_.pop_back();
            return std::optional<std::string>();
        }
        std::string key = f.it.key();
        next_ = &f.it.value();
        ++f.it;
        return std::optional<std::string>(std::move(key));
    }
    // A parsed value has no line or column. Callers that read it on behalf of a text add the place
    // themselves, through with_position.
    std::string fail(std::string message) const override { return message; }

  private:
    struct Frame {
        Json::const_iterator it;
        Json::const_iterator end;
        std::size_t size;
    };
    const Json* next_;
    std::vector<Frame> stack_;
};

// ---- Kind readers --------------------------------------------------------------------------

Result<Json> read(Source& s, const JsonKind& k);

// Builds the error for a value of the wrong kind and never succeeds. A scalar is read first, so
// that its content can be quoted, and a scalar that is itself malformed is reported as such
// instead. Arrays and objects are named without being read.
Result<Json> invalid_type(Source& s, std::string_view expected) {
    auto kind = s.peek();
    if (!kind) return err(std::move(kind).error());
    std::string found;
    if (*kind == ValueKind::array) {
        found = "sequence";
    } else if (*kind == ValueKind::object) {
        found = "map";
    } else {
        auto v = s.scalar();
        if (!v) return err(std::move(v).error());
        found = describe(*v);
    }
    return err(s.fail(format_text("invalid type: {}, expected {}", found, expected)));
}

Result<Json> read_scalar_of(Source& s, ValueKind wanted, std::string_view expected) {
    auto kind = s.peek();
    if (!kind) return err(std::move(kind).error());
    if (*kind != wanted) return invalid_type(s, expected);
    return s.scalar();
}

// Reads an integer within min and max, where `name` is the wording used in errors. For u8, 256 is
// refused with "invalid value: integer `256`, expected u8".
Result<Json> read_integer(Source& s, std::string_view name, std::int64_t min, std::uint64_t max) {
    auto kind = s.peek();
    if (!kind) return err(std::move(kind).error());
    if (*kind != ValueKind::number) return invalid_type(s, name);
    auto v = s.scalar();
    if (!v) return err(std::move(v).error());
    // No double is accepted, even a whole one such as 1.0. This also catches -0 and integers
    // beyond 64 bits, which the parser turned into doubles.
    if (v->is_number_float())
        return err(s.fail(format_text("invalid type: {}, expected {}", describe(*v), name)));
    // A parsed value may hold a non-negative number in signed form, so both forms are brought to
    // one unsigned number before it is compared with max.
    if (v->is_number_unsigned() || v->get<std::int64_t>() >= 0) {
        auto n = v->is_number_unsigned() ? v->get<std::uint64_t>()
                                         : static_cast<std::uint64_t>(v->get<std::int64_t>());
        if (n > max) return err(s.fail(format_text("invalid value: integer `{}`, expected {}", n, name)));
        // The stored type follows the kind and not the source: signed for a kind with a negative
        // minimum, unsigned otherwise. The cast to signed cannot overflow, because n has just been
        // held to max, which is INT64_MAX for the one signed kind.
        return min < 0 ? Json(static_cast<std::int64_t>(n)) : Json(n);
    }
    auto n = v->get<std::int64_t>();
    if (n < min) return err(s.fail(format_text("invalid value: integer `{}`, expected {}", n, name)));
    return Json(n);
}

Result<Json> read_float(Source& s, std::string_view name, bool f32) {
    auto v = read_scalar_of(s, ValueKind::number, name);
    if (!v) return v;
    // Integers are welcome here and become doubles, so 1 is later written as 1.0. For f32 the
    // number is narrowed first and then taken back through its shortest decimal form:
    // 0.30000001192092896 comes out as 0.3.
    double d = v->get<double>();
    return Json(f32 ? json_f32(static_cast<float>(d)) : d);
}

std::string element_count(std::size_t n) {
    return format_text(n == 1 ? "{} element" : "{} elements", n);
}

// Appends fields set from members read so far, in declared order: missing ones are refused or
// null by their presence. Declared keys are unique, so they are appended without a search. The
// error text carries no position.
Result<void> finish_fields(const std::vector<Field>& fields, std::vector<std::optional<Json>>& values,
                           Json::object_t& out) {
    // `values` runs parallel to `fields`, and an empty entry means that the member was not met; a
    // member given as null is a filled entry. The values are moved out, so the vector is used up
    // afterwards. `out` may already hold the type tag, hence its size in the sum.
    out.reserve(out.size() + fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!values[i]) {
            if (fields[i].presence == Presence::required) {
                return err(format_text("missing field `{}`", fields[i].key));
            }
            values[i] = Json(nullptr);
        }
        out.emplace_back(fields[i].key, std::move(*values[i]));
    }
    return {};
}

Result<Json> record_value(const std::vector<Field>& fields, std::vector<std::optional<Json>>& values) {
    Json::object_t out;
    if (auto r = finish_fields(fields, values, out); !r) return err(std::move(r).error());
    return Json(std::move(out));
}

// A variant's value: {"type": tag, fields in declared order}.
Result<Json> variant_value(const Variant& variant, std::vector<std::optional<Json>>& values) {
    Json::object_t out;
    // The tag goes in first, which makes "type" the leading member whatever its place was in the
    // input.
    out.emplace_back("type", variant.tag);
    if (auto r = finish_fields(variant.fields, values, out); !r) return err(std::move(r).error());
    return Json(std::move(out));
}

std::optional<std::size_t> field_index(const std::vector<Field>& fields, const std::string& key) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) return i;
    }
    return std::nullopt;
}

std::vector<std::string> field_keys(const std::vector<Field>& fields) {
    std::vector<std::string> keys;
    for (const auto& f : fields) keys.push_back(f.key);
    return keys;
}

// Adds the source's place to an error that has none, and passes a good result through. Use it only
// on results whose errors were made without fail() of a text source, or the place would appear
// twice.
Result<Json> with_position(const Source& s, Result<Json> r) {
    if (!r) return err(s.fail(std::move(r).error()));
    return r;
}

// How many fields have a place in the array form.
std::size_t positional_count(const std::vector<Field>& fields) {
    std::size_t n = 0;
    for (const auto& f : fields) n += f.presence != Presence::object_only;
    return n;
}

// The array form of a record or a variant, inside its array: the fields in declared order, each
// read as its element is met, so the first fault in the text is the one reported. Object-only
// fields have no place; the array may end before a defaulted field, before any other field it is
// "invalid length {elements read}, expected {short_expectation}". Answers whether the array has
// ended; if not, the caller judges what follows.
Result<bool> read_positional(Source& s, const std::vector<Field>& fields, std::string_view short_expectation,
                             std::vector<std::optional<Json>>& values) {
    bool ended = false;
    std::size_t index = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (f.presence == Presence::object_only) continue;
        if (!ended) {
            auto more = s.has_element();
            if (!more) return err(std::move(more).error());
            // Once has_element has answered false the level is gone, so `ended` also prevents a
            // second call, which would act on the enclosing container.
            ended = !*more;
        }
        if (ended) {
            // With two required fields and the array `[1]`, the end is met at the second field
            // with index 1, giving "invalid length 1". A field that may be left out keeps its
            // empty entry and is turned into null by the caller.
            if (f.presence != Presence::defaulted) {
                return err(s.fail(format_text("invalid length {}, expected {}", index, short_expectation)));
            }
        } else {
            auto v = read(s, *f.kind);
            if (!v) return err(std::move(v).error());
            values[i] = std::move(*v);
        }
        ++index;
    }
    // False means that the closing bracket is still unread: each field with a place found its
    // element, or there were no such fields. The caller then has to finish the array.
    return ended;
}

Result<Json> read_record(Source& s, const JsonKind& k) {
    auto kind = s.peek();
    if (!kind) return err(std::move(kind).error());
    std::vector<std::optional<Json>> values(k.fields.size());
    if (*kind == ValueKind::object) {
        if (auto r = s.enter_object(); !r) return err(std::move(r).error());
        while (true) {
            auto key = s.next_key();
            if (!key) return err(std::move(key).error());
            if (!*key) break;
            // An unknown key is settled before its value is read: refused at the key, or its value
            // skipped. Skipped keys are not recorded, so they may repeat.
            auto idx = field_index(k.fields, **key);
            if (!idx) {
                if (k.unknown_keys == UnknownKeys::reject) {
                    return err(
                        s.fail(format_text("unknown field `{}`, {}", **key,
                                           backquoted_list(field_keys(k.fields), "there are no fields"))));
                }
                if (auto r = s.skip(); !r) return err(std::move(r).error());
                continue;
            }
            // Tested on whether the entry is filled, not on its value, so `"a":null` followed by
            // another `"a"` is a duplicate as well.
            if (values[*idx]) return err(s.fail(format_text("duplicate field `{}`", **key)));
            auto v = read(s, *k.fields[*idx].kind);
            if (!v) return v;
            values[*idx] = std::move(*v);
        }
        return with_position(s, record_value(k.fields, values));
    }
    if (*kind == ValueKind::array) {
        const std::string expectation =
            format_text("struct {} with {}", k.name, element_count(positional_count(k.fields)));
        if (auto r = s.enter_array(); !r) return err(std::move(r).error());
        auto ended = read_positional(s, k.fields, expectation, values);
        if (!ended) return err(std::move(ended).error());
        // Records refuse surplus elements through end_array. If read_positional saw the end, the
        // array is already left and end_array must not be called.
        if (!*ended) {
            if (auto r = s.end_array(); !r) return err(std::move(r).error());
        }
        // The entries still empty here belong to object-only and defaulted fields, since
        // read_positional refused an array that ended before any other.
        for (auto& v : values) {
            if (!v) v = Json(nullptr);
        }
        return with_position(s, record_value(k.fields, values));
    }
    return invalid_type(s, format_text("struct {}", k.name));
}

// The tag at the source's next value, as an index into the variants.
Result<std::size_t> read_tag(Source& s, const JsonKind& k) {
    auto v = read_scalar_of(s, ValueKind::string, "variant identifier");
    if (!v) return err(std::move(v).error());
    const auto& tag = v->get_ref<const std::string&>();
    // Collected along the way for the error text; it is complete exactly when no tag matched.
    std::vector<std::string> tags;
    for (std::size_t i = 0; i < k.variants.size(); ++i) {
        if (k.variants[i].tag == tag) return i;
        tags.push_back(k.variants[i].tag);
    }
    return err(
        s.fail(format_text("unknown variant `{}`, {}", tag, backquoted_list(tags, "there are no variants"))));
}

// A variant's fields from the members held aside while its object was read.
Result<Json> variant_from_members(const Variant& variant, const JsonMembers& members) {
    std::vector<std::optional<Json>> values(variant.fields.size());
    for (const auto& [key, value] : members) {
        auto idx = field_index(variant.fields, key);
        // Members the variant does not declare are ignored, and may repeat. A declared one may
        // appear only once.
        if (!idx) continue;
        if (values[*idx]) return err(format_text("duplicate field `{}`", key));
        // The held value is read a second time, now by its field's kind. Errors from this source
        // carry no place, so the caller can add that of the text.
        ValueSource vs(value);
        auto v = read(vs, *variant.fields[*idx].kind);
        if (!v) return v;
        values[*idx] = std::move(*v);
    }
    return variant_value(variant, values);
}

// The array form, inside its array: the tag, then the variant's fields as a record's array form
// has them. Elements past the fields are counted for the error text.
Result<Json> variant_from_array(Source& s, const JsonKind& k) {
    auto has_tag = s.has_element();
    if (!has_tag) return err(std::move(has_tag).error());
    if (!*has_tag) return err(s.fail("missing field `type`"));
    // The tag has to come first in this form, because it decides which fields the following
    // elements are read as.
    auto idx = read_tag(s, k);
    if (!idx) return err(std::move(idx).error());
    const Variant& variant = k.variants[*idx];
    const std::size_t positional = positional_count(variant.fields);
    std::vector<std::optional<Json>> values(variant.fields.size());
    auto ended = read_positional(
        s, variant.fields,
        format_text("struct variant {}::{} with {}", k.name, variant.name, element_count(positional)),
        values);
    if (!ended) return err(std::move(ended).error());
    if (!*ended) {
        // The array has not ended, so each field with a place has taken one element; counting goes
        // on from there, without the tag. For one field and the array tag, 1, 2, the text is
        // "invalid length 2, expected 1 element in sequence".
        std::size_t given = positional;
        while (true) {
            auto more = s.has_element();
            if (!more) return err(std::move(more).error());
            if (!*more) break;
            ++given;
            if (auto r = s.skip(); !r) return err(std::move(r).error());
        }
        if (given > positional) {
            return err(s.fail(
                format_text("invalid length {}, expected {} in sequence", given, element_count(positional))));
        }
    }
    for (auto& v : values) {
        if (!v) v = Json(nullptr);
    }
    return with_position(s, variant_value(variant, values));
}

Result<Json> read_tagged(Source& s, const JsonKind& k) {
    auto kind = s.peek();
    if (!kind) return err(std::move(kind).error());
    if (*kind == ValueKind::object) {
        if (auto r = s.enter_object(); !r) return err(std::move(r).error());
        std::optional<std::size_t> variant;
        // The tag may stand anywhere among the members, and until it is known their kinds are not.
        // The others are therefore kept as generic values and read by kind after the object has
        // ended, so an error in one of them is placed at the object's end.
        JsonMembers held;
        while (true) {
            auto key = s.next_key();
            if (!key) return err(std::move(key).error());
            if (!*key) break;
            if (**key == "type") {
                if (variant) return err(s.fail("duplicate field `type`"));
                auto idx = read_tag(s, k);
                if (!idx) return err(std::move(idx).error());
                variant = *idx;
            } else {
                // value() and not any(): in checking mode any() would give null, and the check
                // against the field's kind would then fail or pass for the wrong content.
                auto v = s.value();
                if (!v) return v;
                held.emplace_back(std::move(**key), std::move(*v));
            }
        }
        if (!variant) return err(s.fail("missing field `type`"));
        return with_position(s, variant_from_members(k.variants[*variant], held));
    }
    if (*kind == ValueKind::array) {
        if (auto r = s.enter_array(); !r) return err(std::move(r).error());
        return variant_from_array(s, k);
    }
    return invalid_type(s, format_text("internally tagged enum {}", k.name));
}

// Chooses the reader by the kind's type and is called again for elements and fields, so a kind
// tree and its input are walked together. On success the value is fully consumed; on failure the
// source is left midway and should not be read further.
Result<Json> read(Source& s, const JsonKind& k) {
    using T = JsonKind::Type;
    switch (k.type) {
        case T::text:
            return read_scalar_of(s, ValueKind::string, "a string");
        case T::boolean:
            return read_scalar_of(s, ValueKind::boolean, "a boolean");
        case T::u8:
            return read_integer(s, "u8", 0, 0xff);
        case T::u16:
            return read_integer(s, "u16", 0, 0xffff);
        case T::u32:
            return read_integer(s, "u32", 0, 0xffffffffULL);
        case T::u64:
            return read_integer(s, "u64", 0, UINT64_MAX);
        case T::i64:
            return read_integer(s, "i64", INT64_MIN, INT64_MAX);
        case T::f32:
            return read_float(s, "f32", true);
        case T::f64:
            return read_float(s, "f64", false);
        case T::any:
            return s.any();
        case T::optional: {
            auto kind = s.peek();
            if (!kind) return err(std::move(kind).error());
            // Null is taken as it is and the inner kind is not consulted. Any other value must
            // satisfy the inner kind, whose error texts then apply unchanged.
            if (*kind == ValueKind::null) return s.scalar();
            return read(s, *k.element);
        }
        case T::list: {
            auto kind = s.peek();
            if (!kind) return err(std::move(kind).error());
            if (*kind != ValueKind::array) return invalid_type(s, "a sequence");
            if (auto r = s.enter_array(); !r) return err(std::move(r).error());
            Json out = Json::array();
            while (true) {
                auto more = s.has_element();
                if (!more) return err(std::move(more).error());
                // has_element closed the array when it answered false, so no end_array follows.
                if (!*more) return out;
                auto v = read(s, *k.element);
                if (!v) return v;
                out.push_back(std::move(*v));
            }
        }
        case T::map: {
            auto kind = s.peek();
            if (!kind) return err(std::move(kind).error());
            if (*kind != ValueKind::object) return invalid_type(s, "a map");
            if (auto r = s.enter_object(); !r) return err(std::move(r).error());
            JsonMembers members;
            while (true) {
                auto key = s.next_key();
                if (!key) return err(std::move(key).error());
                if (!*key) break;
                auto v = read(s, *k.element);
                if (!v) return v;
                members.emplace_back(std::move(**key), std::move(*v));
            }
            // Unlike a record, a map accepts a repeated key and keeps the last value, and its keys
            // come out sorted: `{"b":1,"a":2,"b":3}` becomes `{"a":2,"b":3}`. Each value has been
            // checked by then, including those that are dropped.
            return json_object(std::move(members));
        }
        case T::record:
            return read_record(s, k);
        case T::tagged:
            return read_tagged(s, k);
        case T::names: {
            auto v = read_scalar_of(s, ValueKind::string, format_text("enum {}", k.name));
            if (!v) return v;
            for (const auto& tag : k.tags) {
                if (tag == v->get_ref<const std::string&>()) return v;
            }
            return err(s.fail(format_text("unknown variant `{}`, {}", v->get_ref<const std::string&>(),
                                          backquoted_list(k.tags, "there are no variants"))));
        }
    }
    // Each case above returns, so this is reached only by a type that has no case.
    return err("unknown kind");
}

Kind simple(JsonKind::Type type) {
    auto k = std::make_shared<JsonKind>();
    k->type = type;
    return k;
}

// For the types that need an inner kind. `element` must not be null, because read() dereferences
// it without a check.
Kind wrapping(JsonKind::Type type, Kind element) {
    auto k = std::make_shared<JsonKind>();
    k->type = type;
    k->element = std::move(element);
    return k;
}

}  // namespace

Result<Json> parse_json(std::string_view text, JsonReadOptions options) {
    TextSource s(text, options);
    auto v = s.value();
    if (!v) return v;
    // The value alone is not enough: the rest of the text has to be white space.
    if (auto r = s.finish(); !r) return err(std::move(r).error());
    return v;
}

// Wrapping the kind lets an explicit null pass, so a missing member and a null one both end up as
// null. In the array form the field still needs its element; leaving it off is an invalid length.
Field optional_field(std::string key, Kind kind) {
    return Field{std::move(key), kinds::optional(std::move(kind)), Presence::optional};
}

// Differs from optional_field in the array form alone: the array may end before this field, which
// then reads as null.
Field defaulted_field(std::string key, Kind kind) {
    return Field{std::move(key), kinds::optional(std::move(kind)), Presence::defaulted};
}

namespace kinds {
Kind text() {
    return simple(JsonKind::Type::text);
}
Kind boolean() {
    return simple(JsonKind::Type::boolean);
}
Kind u8() {
    return simple(JsonKind::Type::u8);
}
Kind u16() {
    return simple(JsonKind::Type::u16);
}
Kind u32() {
    return simple(JsonKind::Type::u32);
}
Kind u64() {
    return simple(JsonKind::Type::u64);
}
Kind i64() {
    return simple(JsonKind::Type::i64);
}
Kind f32() {
    return simple(JsonKind::Type::f32);
}
Kind f64() {
    return simple(JsonKind::Type::f64);
}
Kind any() {
    return simple(JsonKind::Type::any);
}
Kind optional(Kind kind) {
    return wrapping(JsonKind::Type::optional, std::move(kind));
}
Kind list(Kind element) {
    return wrapping(JsonKind::Type::list, std::move(element));
}
Kind map(Kind element) {
    return wrapping(JsonKind::Type::map, std::move(element));
}

// The order of `fields` is significant twice: it is the order of members in the result and the
// order of elements in the array form. Keys must be unique, since field_index finds the first
// match only and finish_fields appends without a search.
Kind record(std::string name, std::vector<Field> fields, UnknownKeys unknown) {
    auto k = std::make_shared<JsonKind>();
    k->type = JsonKind::Type::record;
    k->name = std::move(name);
    k->fields = std::move(fields);
    k->unknown_keys = unknown;
    return k;
}

// The key "type" is reserved for the tag: read_tagged takes it out before the fields are matched,
// so a variant's field of that name could not be filled from an object.
Kind tagged(std::string name, std::vector<Variant> variants) {
    auto k = std::make_shared<JsonKind>();
    k->type = JsonKind::Type::tagged;
    k->name = std::move(name);
    k->variants = std::move(variants);
    return k;
}

Kind names(std::string name, std::vector<std::string> tags) {
    auto k = std::make_shared<JsonKind>();
    k->type = JsonKind::Type::names;
    k->name = std::move(name);
    k->tags = std::move(tags);
    return k;
}
}  // namespace kinds

Result<Json> read_json_as(std::string_view text, const Kind& kind) {
    TextSource s(text, {});
    auto v = read(s, *kind);
    if (!v) return v;
    if (auto r = s.finish(); !r) return err(std::move(r).error());
    return v;
}

Result<Json> check_json_as(std::string_view text, const Kind& kind) {
    // The false turns off building for values of kind `any`, which come back as null; the rest of
    // the result is built as in read_json_as. Members of a tagged object are an exception, since
    // they are held as full values and read from there.
    TextSource s(text, {}, false);
    auto v = read(s, *kind);
    if (!v) return v;
    if (auto r = s.finish(); !r) return err(std::move(r).error());
    return v;
}

Result<Json> read_value_as(const Json& value, const Kind& kind) {
    // There is no text behind the value, hence no finish() step, and errors come without line and
    // column.
    ValueSource s(value);
    return read(s, *kind);
}

Result<Json> read_argument(const Json* payload, std::string_view command, std::string_view key,
                           const Kind& kind, bool optional) {
    // Puts the key and the command in front of each reason, so all failures of this function share
    // one form.
    auto reject = [&](const std::string& reason) {
        return err(format_text("invalid args `{}` for command `{}`: {}", key, command, reason));
    };
    if (payload == nullptr) {
        return reject(format_text(
            "command {} expected a value for key {} but the IPC call used a bytes payload", command, key));
    }
    const Json* found = nullptr;
    // A payload that is not an object cannot hold the key, so it is treated like an object without
    // it: null for an optional argument, a missing key otherwise.
    if (payload->is_object()) {
        auto it = payload->find(std::string(key));
        if (it != payload->end()) found = &*it;
    }
    // For an optional argument null counts as absent, and the kind is not consulted. For a
    // required one null is passed on, so it is the kind that accepts or refuses it.
    if (found == nullptr || (optional && found->is_null())) {
        if (optional) return Json(nullptr);
        return reject(format_text("command {} missing required key {}", command, key));
    }
    auto v = read_value_as(*found, kind);
    if (!v) return reject(v.error());
    return v;
}

}  // namespace kivo
