/*
 * Sends one chat request to the model server and turns the whole answer into the list of reply
 * texts it carries. relay_chat serialises the args and posts them; decode_body then makes UTF-8
 * text of the response body, and chat_pieces reads that text as one JSON value per line. The
 * helpers before them find the charset and convert Latin-1 and UTF-16. No state is kept between
 * calls.
 */
#include "gateway/main/relay.h"

#include <algorithm>
#include <cctype>

#include "common/http.h"
#include "common/json_reader.h"
#include "common/text.h"

namespace kivo::gateway {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, and a plain char above 0x7F
    // may be negative, hence the unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
std::string charset_of(std::string_view content_type) {
    std::size_t pos = 0;
    // Each round looks at one parameter, starting past the media type. A parameter without '=' is
    // passed over and the first charset found wins: text/plain; charset="latin1" gives latin1.
    while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::size_t end = content_type.find(';', pos);
        std::string param =
            trim_ascii(content_type.substr(pos, end == std::string_view::npos ? end : end - pos));
        auto eq = param.find('=');
        if (eq != std::string::npos &&
            lower(trim_ascii(std::string_view(param).substr(0, eq))) == "charset") {
            std::string value = trim_ascii(std::string_view(param).substr(eq + 1));
            // A lone quote would match both front and back, so two characters are required before
            // the ends are cut off.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return lower(value);
        }
    }
    return "";
}

std::string decode_latin1(std::string_view bytes) {
    std::string out;
    // A Latin-1 byte is its own code point. Without the cast a signed char would make 0xE9 a huge
    // value instead of U+00E9.
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    const char32_t replacement = 0xFFFD;
    std::size_t i = 0;
    auto unit = [&](std::size_t at) {
        auto a = static_cast<unsigned char>(bytes[at]);
        auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
    };
    while (i + 1 < bytes.size()) {
        char32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                char32_t low = unit(i);
                // The second unit is consumed only when it completes the pair. Otherwise it is
                // read again as a unit of its own, so an unpaired high surrogate does not swallow
                // the character after it.
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            append_utf8(out, replacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, u);
        }
    }
    if (i < bytes.size()) append_utf8(out, replacement);  // an odd byte at the end
    return out;
}

}  // namespace

std::string decode_body(std::string_view body, std::string_view content_type) {
    // Marks are tested before the charset: read as Latin-1, a UTF-8 mark would come out as three
    // characters ahead of the text, and the first line would not parse as JSON.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return lossy_utf8(body.substr(3));
    if (body.substr(0, 2) == "\xFF\xFE") return decode_utf16(body.substr(2), true);
    if (body.substr(0, 2) == "\xFE\xFF") return decode_utf16(body.substr(2), false);
    std::string charset = charset_of(content_type);
    // With no mark to tell the byte order, plain utf-16 is read as little-endian.
    if (charset == "utf-16le" || charset == "utf-16") return decode_utf16(body, true);
    if (charset == "utf-16be") return decode_utf16(body, false);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii")
        return decode_latin1(body);
    return lossy_utf8(body);
}

std::vector<std::string> chat_pieces(std::string_view text) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // When no newline is left, end is npos and substr takes the rest, so an unterminated last
        // line is still parsed; text then becomes empty, which ends the loop.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto value = parse_json(line);
        // A line that does not fit is skipped on its own, so the pieces of the other lines are
        // kept.
        if (!value || !value->is_object()) continue;
        auto message = value->find("message");
        if (message == value->end() || !message->is_object()) continue;
        auto content = message->find("content");
        if (content == message->end() || !content->is_string()) continue;
        std::string piece = content->get<std::string>();
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

}  // namespace kivo::gateway

namespace kivo::gateway {

Result<std::vector<std::string>> relay_chat(const Json& args, std::string_view endpoint) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(endpoint);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = write_json(args);
    request.follow_redirects = true;
    auto response = http_send(request);
    if (!response) {
        const HttpError& e = response.error();
        if (e.head_received) return err(e.text);
        return err(format_text("Ollama connection failed: {}", e.text));
    }
    // The response status is not looked at here: an error answer whose body has no message content
    // gives an empty list, not an error.
    std::string text = decode_body(response->body, response->header("Content-Type").value_or(""));
    return chat_pieces(text);
}

}  // namespace kivo::gateway
