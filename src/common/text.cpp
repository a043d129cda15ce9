/*
 * Checks, decodes, cuts and trims UTF-8 text and fills "{}" templates. Validation, lossy decoding
 * and trimming rest on one scanner that measures the sequence at a position, and the stream
 * decoder carries an unfinished tail from one feed to the next until finish. Cutting and counting
 * only tell continuation bytes from others, so they rely on valid input.
 */
#include "common/text.h"

namespace kivo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// length counts the lead byte itself. The two bounds apply to the second byte only; later bytes
// may be anything from 0x80 to 0xBF.
struct Lead {
    int length;  // 0: not a lead byte
    unsigned char second_lo;
    unsigned char second_hi;
};

Lead lead_of(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    // C0 and C1 are left out, as they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    // A second byte below A0 would encode a value under 0x800, which fits in two bytes.
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    // Stopping at 9F shuts out the surrogates: ED A0 80 would be U+D800.
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    // F4 90 80 80 would be 0x110000, just past the last code point.
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Length of the valid sequence at i; or, negative, minus the number of bytes that form an
// invalid sequence (its valid-looking prefix, at least one byte). `incomplete` is set when the
// sequence was valid so far but the input ended inside it.
int sequence_at(std::string_view s, std::size_t i, bool& incomplete) {
    incomplete = false;
    auto b = static_cast<unsigned char>(s[i]);
    Lead lead = lead_of(b);
    if (lead.length == 0) return -1;
    if (lead.length == 1) return 1;
    for (int k = 1; k < lead.length; ++k) {
        if (i + k >= s.size()) {
            incomplete = true;
            return -k;
        }
        auto c = static_cast<unsigned char>(s[i + k]);
        unsigned char lo = k == 1 ? lead.second_lo : 0x80;
        unsigned char hi = k == 1 ? lead.second_hi : 0xBF;
        if (c < lo || c > hi) return -k;
    }
    return lead.length;
}

// Decodes as much as possible; stops before a trailing incomplete character unless final.
std::size_t decode_into(std::string_view in, std::string& out, bool final) {
    std::size_t i = 0;
    while (i < in.size()) {
        bool incomplete = false;
        int n = sequence_at(in, i, incomplete);
        if (n > 0) {
            out.append(in.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
            continue;
        }
        if (incomplete && !final) return i;
        append_utf8(out, kReplacement);
        // n is at least one byte below zero here, so the loop always moves on.
        i += static_cast<std::size_t>(-n);
    }
    return i;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// len must be a positive result of sequence_at for the same position. For E2 82 AC the parts are
// 0x2000, 0x80 and 0x2C, together U+20AC.
char32_t decode_at(std::string_view s, std::size_t i, int len) {
    // char may be signed, so the byte goes through unsigned char first; otherwise E2 would widen
    // to a huge value.
    auto b = [&](int k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (len) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// Picks the shortest form by range. U+FFFD takes three bytes: EF, BF, BD. The value isn't checked,
// so surrogates are encoded like others.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        bool incomplete = false;
        int n = sequence_at(s, i, incomplete);
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    // Only a starting size: a bad byte can turn into three.
    out.reserve(bytes.size());
    decode_into(bytes, out, true);
    return out;
}

std::string Utf8StreamDecoder::feed(std::string_view chunk) {
    std::string out;
    if (pending_.empty()) {
        std::size_t used = decode_into(chunk, out, false);
        // At most three bytes remain, the longest unfinished prefix of a character.
        pending_.assign(chunk.substr(used));
        return out;
    }
    // The tail goes in front of the new chunk so that the character is scanned whole. Fed byte by
    // byte, E2 82 AC yields nothing twice and then the full character.
    std::string joined = std::move(pending_);
    joined.append(chunk);
    std::size_t used = decode_into(joined, out, false);
    pending_ = joined.substr(used);
    return out;
}

std::string Utf8StreamDecoder::finish() {
    std::string out;
    decode_into(pending_, out, true);
    // Leaves the decoder ready for a new stream.
    pending_.clear();
    return out;
}

std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte dropped; if it continues a character, the cut would split it.
    // For "ab" plus a three-byte character and "c", a limit of 4 steps back to 2.
    std::size_t end = max_bytes;
    while (end > 0 && is_continuation(text[end])) --end;
    return text.substr(0, end);
}

// Takes one byte plus the continuation bytes after it for each character, and stops early when the
// text has fewer than n.
std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        ++i;
        while (i < text.size() && is_continuation(text[i])) ++i;
    }
    return text.substr(0, i);
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += is_continuation(c) ? 0 : 1;
    return count;
}

// Works forward from the front, then backward from the end; an invalid sequence stops either pass
// and stays in the text.
std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        bool incomplete = false;
        int n = sequence_at(text, begin, incomplete);
        if (n <= 0 || !is_white_space(decode_at(text, begin, n))) break;
        begin += static_cast<std::size_t>(n);
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_continuation(text[start])) --start;
        bool incomplete = false;
        int n = sequence_at(text, start, incomplete);
        // The sequence must reach exactly to end. A space followed by a stray 0x80 is found as one
        // byte, falls short of end and isn't trimmed.
        if (n <= 0 || start + static_cast<std::size_t>(n) != end ||
            !is_white_space(decode_at(text, start, n)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

namespace detail {
// Moves the template past each filled placeholder, so a "{}" inside a piece is never filled
// itself. With no placeholder left the piece is dropped and the template stays for the caller to
// append.
void format_step(std::string& out, std::string_view& tmpl, std::string_view piece) {
    auto pos = tmpl.find("{}");
    if (pos == std::string_view::npos) return;
    out.append(tmpl.substr(0, pos));
    out.append(piece);
    tmpl.remove_prefix(pos + 2);
}
}  // namespace detail

}  // namespace kivo
