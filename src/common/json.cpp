#include "common/json.h"

#include "common/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace kivo {
namespace {

void append_indent(std::string& out, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void append_unsigned(std::string& out, std::uint64_t n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

void append_signed(std::string& out, std::int64_t n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

template <class WriteItem>
void append_container(std::string& out, const Json& v, char open, char close, bool pretty, int depth,
                      WriteItem write_item) {
    if (v.empty()) {
        out.push_back(open);
        out.push_back(close);
        return;
    }
    out.push_back(open);
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it != v.begin()) out.push_back(',');
        if (pretty) append_indent(out, depth + 1);
        write_item(it);
    }
    if (pretty) append_indent(out, depth);
    out.push_back(close);
}

void append_value(std::string& out, const Json& v, bool pretty, int depth) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            out.append("null");
            return;
        case Json::value_t::boolean:
            out.append(v.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_unsigned:
            append_unsigned(out, v.get<std::uint64_t>());
            return;
        case Json::value_t::number_integer:
            append_signed(out, v.get<std::int64_t>());
            return;
        case Json::value_t::number_float: {
            double d = v.get<double>();
            out.append(std::isfinite(d) ? format_double(d) : "null");
            return;
        }
        case Json::value_t::string:
            append_json_string(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::binary: {
            // Not produced by this system; written as the array of its bytes so writing never fails.
            Json bytes = Json::array();
            for (auto b : v.get_binary()) bytes.push_back(b);
            append_value(out, bytes, pretty, depth);
            return;
        }
        case Json::value_t::array:
            append_container(out, v, '[', ']', pretty, depth,
                             [&](auto it) { append_value(out, *it, pretty, depth + 1); });
            return;
        case Json::value_t::object:
            append_container(out, v, '{', '}', pretty, depth, [&](auto it) {
                append_json_string(out, it.key());
                out.append(pretty ? ": " : ":");
                append_value(out, it.value(), pretty, depth + 1);
            });
            return;
    }
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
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
            default:
                if (u < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[u >> 4]);
                    out.push_back(hex[u & 0xf]);
                } else {
                    out.push_back(c);
                }
        }
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    if (is_valid_utf8(text)) {
        append_escaped(out, text);
    } else {
        append_escaped(out, lossy_utf8(text));
    }
    out.push_back('"');
}

void append_json(std::string& out, const Json& value, JsonLayout layout) {
    append_value(out, value, layout == JsonLayout::pretty, 0);
}

std::string write_json(const Json& value, JsonLayout layout) {
    std::string out;
    append_json(out, value, layout);
    return out;
}

std::string format_double(double value) {
    // The scientific form of std::to_chars carries the shortest round-trip digits; they are laid
    // out again here so the switch to exponent form happens at fixed magnitudes.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    auto e_pos = sci.find('e');
    if (e_pos == std::string_view::npos) return std::string(buf, res.ptr);  // inf, nan
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    auto exp_text = sci.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    if (point >= length && point <= 16) {
        out.append(digits);
        out.append(static_cast<std::size_t>(point - length), '0');
        out.append(".0");
    } else if (point > 0 && point <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.append(std::to_string(exponent));
    }
    return out;
}

double json_f32(float value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return std::isfinite(value) ? d : static_cast<double>(value);
}

Json json_object(std::initializer_list<std::pair<std::string, Json>> members) {
    return json_object(JsonMembers(members));
}

namespace {
// Below this many members a comparison sort beats the byte passes.
constexpr std::size_t kRadixSortFrom = 64;
}  // namespace

Json json_object(JsonMembers members) {
    // The object's own insertion searches its members; here the keys are made unique and sorted
    // first, then appended to its storage directly, and the value takes the storage whole.
    const std::size_t n = members.size();
    Json::object_t out;
    out.reserve(n);
    bool ascending = true;
    for (std::size_t i = 1; i < n && ascending; ++i) ascending = members[i - 1].first < members[i].first;
    if (ascending) {
        for (auto& [key, value] : members) out.emplace_back(std::move(key), std::move(value));
        return Json(std::move(out));
    }
    // Positions are sorted rather than the members themselves: by key, then by position, so the
    // members of one key keep the order given and the last of them is kept. Each position carries
    // the 8 bytes of its key that follow the part every key shares, as one big-endian number, so
    // nearly every comparison is of two numbers in this small array rather than of two strings
    // spread over the members (keys such as "key_0001234" share their start).
    const std::string& first = members[0].first;
    std::size_t shared = first.size();
    for (std::size_t i = 1; i < n && shared > 0; ++i) {
        const std::string& key = members[i].first;
        std::size_t k = 0;
        const std::size_t limit = std::min(shared, key.size());
        while (k < limit && key[k] == first[k]) ++k;
        shared = k;
    }
    struct Position {
        std::uint64_t head;
        std::size_t index;
    };
    std::vector<Position> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& key = members[i].first;
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t at = shared + k;
            head = (head << 8) | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
        }
        order[i] = {head, i};
    }
    // Equal heads fall back to the whole keys; a key that ends sorts before any that goes on, as
    // its head's padding zeros do.
    auto by_key = [&](const Position& a, const Position& b) {
        if (a.head != b.head) return a.head < b.head;
        int c = members[a.index].first.compare(members[b.index].first);
        return c < 0 || (c == 0 && a.index < b.index);
    };
    if (n < kRadixSortFrom) {
        std::sort(order.begin(), order.end(), by_key);
    } else {
        // Large objects: by head, one byte at a time from the last, skipping the bytes all heads
        // have alike. Stable, so equal heads keep their positions' order; only runs of equal
        // heads are then sorted by whole keys.
        std::uint64_t all_ones = ~std::uint64_t{0};
        std::uint64_t any_ones = 0;
        for (const auto& p : order) {
            all_ones &= p.head;
            any_ones |= p.head;
        }
        const std::uint64_t varying = all_ones ^ any_ones;
        std::vector<Position> moved(n);
        for (int shift = 0; shift < 64; shift += 8) {
            if (((varying >> shift) & 0xFF) == 0) continue;
            std::array<std::size_t, 257> start{};
            for (const auto& p : order) ++start[((p.head >> shift) & 0xFF) + 1];
            for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
            for (const auto& p : order) moved[start[(p.head >> shift) & 0xFF]++] = p;
            order.swap(moved);
        }
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && order[j].head == order[i].head) ++j;
            if (j - i > 1)
                std::sort(order.begin() + static_cast<std::ptrdiff_t>(i),
                          order.begin() + static_cast<std::ptrdiff_t>(j), by_key);
            i = j;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        auto& member = members[order[k].index];
        if (k + 1 < n && order[k + 1].head == order[k].head &&
            members[order[k + 1].index].first == member.first)
            continue;
        out.emplace_back(std::move(member.first), std::move(member.second));
    }
    return Json(std::move(out));
}

void sort_keys(Json& value) {
    if (value.is_array()) {
        for (auto& item : value) sort_keys(item);
        return;
    }
    if (!value.is_object()) return;
    auto& members = value.get_ref<Json::object_t&>();
    for (auto& member : members) sort_keys(member.second);
    auto in_order = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(members.begin(), members.end(), in_order)) return;
    JsonMembers moved;
    moved.reserve(members.size());
    for (auto& member : members) moved.emplace_back(member.first, std::move(member.second));
    value = json_object(std::move(moved));
}

}  // namespace kivo
