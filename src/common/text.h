#pragma once
// Text helpers: UTF-8 validation and lossy decoding, cuts at character boundaries, Unicode
// trimming, and the "{}" templates every log line and error text is built from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kivo {

bool is_valid_utf8(std::string_view bytes);

// Bytes to text; each invalid sequence (its longest valid-looking prefix) becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Lossy decoding of a byte stream that arrives in chunks: a character cut at a chunk border is
// kept for the next chunk instead of being replaced.
class Utf8StreamDecoder {
  public:
    std::string feed(std::string_view chunk);
    // Ends the stream: a character still incomplete becomes U+FFFD.
    std::string finish();

  private:
    std::string pending_;
};

// The longest prefix of at most max_bytes bytes that ends at a character boundary.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

// The first n characters (code points) of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n);

// Number of characters (code points) of valid UTF-8 text.
std::size_t char_count(std::string_view text);

// Trims characters with the Unicode White_Space property at both ends.
std::string_view trim_unicode(std::string_view text);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

namespace detail {
inline std::string_view to_text_piece(std::string_view s, std::string&) {
    return s;
}
inline std::string_view to_text_piece(const std::string& s, std::string&) {
    return s;
}
inline std::string_view to_text_piece(const char* s, std::string&) {
    return s;
}
inline std::string_view to_text_piece(char c, std::string& buf) {
    buf.assign(1, c);
    return buf;
}
template <class N,
          std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, char> && !std::is_same_v<N, bool>,
                           int> = 0>
std::string_view to_text_piece(N n, std::string& buf) {
    buf = std::to_string(n);
    return buf;
}
inline std::string_view to_text_piece(bool b, std::string&) {
    return b ? "true" : "false";
}
void format_step(std::string& out, std::string_view& tmpl, std::string_view piece);
}  // namespace detail

// Fills each "{}" of the template in order with the next argument ("{}" beyond the arguments
// stays as written).
template <class... Args>
std::string format_text(std::string_view tmpl, const Args&... args) {
    std::string out;
    out.reserve(tmpl.size() + 16 * sizeof...(args));
    std::string buf;
    (detail::format_step(out, tmpl, detail::to_text_piece(args, buf)), ...);
    out.append(tmpl);
    return out;
}

}  // namespace kivo
