/*
 * Reads minisign public keys and checks minisign signatures with libsodium. Both inputs are whole
 * files wrapped once more in base64, so decode_base64 runs on the file, split_lines cuts it, and
 * decode_base64 runs again on the key or signature lines. verify_minisign then compares key ids,
 * checks the signature over the data and last the global signature, and returns the trusted
 * comment only when all of them hold.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/text.h"

namespace kivo {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm bytes and eight key id bytes come first in both layouts: 2 + 8 + 64 = 74 here and
// 2 + 8 + 32 = 42 for the key. The offsets 2 and 10 below follow from this.
constexpr std::size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

void init_sodium_once() {
    // A local static is initialised once, even when several threads arrive together.
    [[maybe_unused]] static const int ready = sodium_init();
}

// Standard base64 with padding; white space around the text is allowed, nothing else.
std::optional<std::string> decode_base64(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
    // Four characters give at most three bytes, and the extra three leave room for a partial
    // group: 10 characters reserve 10 / 4 * 3 + 3 = 9 bytes. length later receives the true count.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first character it cannot decode and still
    // reports success. Without the comparison of end, "QUJD!" would pass as "ABC".
    if (text.empty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The lines of a small text file; a line may end in "\r\n", the last one without a break.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into text, so the decoded file has to outlive them. A break at the very end
    // adds no empty line: "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
    std::uint64_t number = 0;
    // Reads the id as a little-endian number, last byte first: the bytes 01 02 and six zeros
    // become 0x201 and print as 201, without leading zeros.
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) number = (number << 8) | *it;
    // Room for the sixteen hex digits of 64 bits and the closing NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%" PRIX64, number);
    return hex;
}

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_key_file) {
    const auto fail = [](std::string_view why) {
        return err(format_text("the update verification key is not a minisign public key: {}", why));
    };
    auto file = decode_base64(base64_key_file);
    if (!file) return fail("it is not base64 text");
    auto lines = split_lines(*file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
        return fail("it is not a comment line and a key line");
    auto key = decode_base64(lines[1]);
    if (!key || key->size() != kKeyBytes) return fail("the key line is not a base64 key of 42 bytes");
    if (key->compare(0, 2, "Ed") != 0) return fail("the key is not an Ed25519 key");
    MinisignPublicKey out;
    // The size check above guarantees that bytes 2 to 9 and 10 to 41 exist.
    std::memcpy(out.key_id.data(), key->data() + 2, out.key_id.size());
    std::memcpy(out.key.data(), key->data() + 10, out.key.size());
    return out;
}

Result<std::string> verify_minisign(std::string_view data, std::string_view base64_signature_file,
                                    const MinisignPublicKey& key) {
    init_sodium_once();
    const auto malformed = [](std::string_view why) {
        return err(format_text("the update signature is not a minisign signature: {}", why));
    };
    auto file = decode_base64(base64_signature_file);
    if (!file) return malformed("it is not base64 text");
    auto lines = split_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return malformed("it does not have the four lines of a signature file");
    auto signature = decode_base64(lines[1]);
    if (!signature || signature->size() != kSignatureBytes)
        return malformed("the signature line is not a base64 signature of 74 bytes");
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES)
        return malformed("the global signature line is not a base64 signature of 64 bytes");

    const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
    if (algorithm != "ED" && algorithm != "Ed")
        return err(format_text("the update signature uses an unknown algorithm \"{}\"", algorithm));
    std::array<std::uint8_t, 8> key_id;
    std::memcpy(key_id.data(), signature->data() + 2, key_id.size());
    // The id only tells which key the signer named, and allows a clearer error than a failed
    // check. A match proves nothing by itself; the signature check below does.
    if (key_id != key.key_id) {
        return err(format_text("the update was signed with another key: key id {}, expected {}",
                               minisign_key_id_text(key_id), minisign_key_id_text(key.key_id)));
    }

    const std::string_view sig = std::string_view(*signature).substr(10);
    // Starts as a failure, so only a successful check can make it 0.
    int verified = -1;
    // ED signs the 64-byte BLAKE2b hash of the data, Ed the data itself. Checking the wrong one of
    // the two would reject a genuine signature.
    if (algorithm == "ED") {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytes_of(data), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(bytes_of(sig), hash, sizeof hash, key.key.data());
    } else {
        verified = crypto_sign_verify_detached(bytes_of(sig), bytes_of(data), data.size(), key.key.data());
    }
    if (verified != 0) return err("the update signature does not match the downloaded package");

    const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, which ties the comment to this very signature.
    std::string signed_comment(sig);
    signed_comment += trusted;
    if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_comment), signed_comment.size(),
                                    key.key.data()) != 0) {
        return err("the trusted comment of the update signature does not match its global signature");
    }
    // Returned as a copy, because trusted points into file, which ends with this function.
    return std::string(trusted);
}

}  // namespace kivo
