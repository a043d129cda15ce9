#pragma once
// Minisign signatures, verified with libsodium.
//
// A public key is the two-line key file: an untrusted comment line, then the base64 of the
// 42-byte key ("Ed", the 8-byte key id, the 32-byte Ed25519 public key). A signature is the
// four-line signature file: an untrusted comment line, the base64 of the 74-byte signature (the
// algorithm "ED" (the BLAKE2b-512 hash of the data is signed) or the legacy "Ed" (the data
// itself is signed), the key id, the 64-byte Ed25519 signature), the trusted comment line and
// the base64 of the global signature over the signature and the trusted comment.
// The updater receives both files as base64 text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kivo {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The key from the base64 text of its key file.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_key_file);

// Checks that `data` carries a valid signature by `key`: the base64 text of a signature file
// whose key id is the key's, whose signature verifies over the data and whose global signature
// verifies over the signature and the trusted comment. Answers the trusted comment, which only
// now can be relied on.
Result<std::string> verify_minisign(std::string_view data, std::string_view base64_signature_file,
                                    const MinisignPublicKey& key);

// A key id as minisign shows it: the id read as a little-endian number, in uppercase hexadecimal
// digits without leading zeros.
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace kivo
