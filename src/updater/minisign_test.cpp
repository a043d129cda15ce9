/*
 * Checks the signature reader and verifier against keys and signatures made by the Minisign
 * helper. The fixture makes two key pairs and parses the first as the expected signer; the tests
 * sign with either pair, then damage the decoded files line by line and encode them again.
 * Refusals are compared by their full error text, since that text tells which check stopped the
 * input. A damaged input must therefore pass the checks that come before the one it is meant for.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "updater/updater_test_support.h"

namespace kivo {
namespace {

using namespace updater_test;

class UpdaterMinisign : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal assertion inside make_key leaves only make_key. The wrapper makes it end SetUp
        // too, so no test body runs with an empty key pair.
        ASSERT_NO_FATAL_FAILURE(ours_ = minisign_.make_key("ours"));
        ASSERT_NO_FATAL_FAILURE(theirs_ = minisign_.make_key("theirs"));
        auto key = read_minisign_public_key(ours_.pubkey);
        ASSERT_TRUE(key) << key.error();
        key_ = *key;
    }

    // Uses edit_signature only to read: the callback copies the base64 signature line, and the
    // returned text is dropped.
    static std::string algorithm_of(const std::string& signature) {
        std::string line;
        edit_signature(signature, [&](auto& lines) { line = lines[1]; });
        return from_base64(line).substr(0, 2);
    }

    // An unreadable key gives its error text instead of an id, so the failing comparison shows the
    // reason.
    std::string key_id_text(const KeyPair& pair) {
        auto key = read_minisign_public_key(pair.pubkey);
        return key ? minisign_key_id_text(key->key_id) : key.error();
    }

    Minisign minisign_;
    KeyPair ours_, theirs_;
    MinisignPublicKey key_;
    // The literal is split because the E after \x7f is a hexadecimal digit and would join the
    // escape. 17 is that byte plus 16 of text; with the filler the data has 100017 bytes.
    const std::string data_ = std::string(
                                  "\x7f"
                                  "ELF new program\n",
                                  17) +
                              std::string(100000, 'x');
};

TEST_F(UpdaterMinisign, KeyIdIsTheOneMinisignNames) {
    // The comment line in the public key file gives an expected id that the tested code did not
    // compute.
    const std::string file = read_file(ours_.public_file);
    EXPECT_EQ(file.substr(0, file.find('\n')),
              "untrusted comment: minisign public key " + key_id_text(ours_));
    EXPECT_NE(key_id_text(ours_), key_id_text(theirs_));
    // Leading zeros are left out, as minisign leaves them out.
    EXPECT_EQ(minisign_key_id_text({0x0b, 0x1a, 0xf2, 0x63, 0x85, 0x33, 0x2b, 0x03}), "32B338563F21A0B");
    // Only zeros at the front go: the 00 byte inside this id stays. In the id above, the last byte
    // 0x03 comes first and gives 3, which leaves 15 digits.
    EXPECT_EQ(minisign_key_id_text({0x42, 0x5c, 0x87, 0xc2, 0x00, 0x55, 0x52, 0x84}), "84525500C2875C42");
}

TEST_F(UpdaterMinisign, VerifiesWhatMinisignSigned) {
    const std::pair<const char*, SignOptions> cases[] = {
        {"prehashed (ED)", {}},
        {"legacy (Ed)", {.legacy = true}},
        {"own trusted comment", {.trusted_comment = "kivo 0.6.0 for linux-x86_64"}},
        {"legacy with own trusted comment", {.legacy = true, .trusted_comment = "t"}},
    };
    for (const auto& [what, options] : cases) {
        SCOPED_TRACE(what);
        std::string signature;
        ASSERT_NO_FATAL_FAILURE(signature = minisign_.sign(ours_, data_, options));
        // Proves that the options took effect; otherwise the legacy cases could verify prehashed
        // signatures unnoticed.
        EXPECT_EQ(algorithm_of(signature), options.legacy ? "Ed" : "ED");
        auto verified = verify_minisign(data_, signature, key_);
        ASSERT_TRUE(verified) << verified.error();
        // The trusted comment is handed back once verified.
        if (options.trusted_comment) {
            EXPECT_EQ(*verified, *options.trusted_comment);
        }
        // Empty data is data too.
        ASSERT_NO_FATAL_FAILURE(signature = minisign_.sign(ours_, "", options));
        EXPECT_TRUE(verify_minisign("", signature, key_));
    }
}

TEST_F(UpdaterMinisign, RefusesWhatDoesNotVerify) {
    std::string good, legacy, by_them;
    ASSERT_NO_FATAL_FAILURE(good = minisign_.sign(ours_, data_, {.trusted_comment = "release 0.6.0"}));
    ASSERT_NO_FATAL_FAILURE(legacy = minisign_.sign(ours_, data_, {.legacy = true}));
    ASSERT_NO_FATAL_FAILURE(by_them = minisign_.sign(theirs_, data_));
    std::string tampered = data_;
    // Turns one 'x' into 'y' and keeps the size, so only the content can give the tampering away.
    tampered[tampered.size() / 2] ^= 1;
    const std::string mismatch = "the update signature does not match the downloaded package";
    const std::string other_key = "the update was signed with another key: key id " + key_id_text(theirs_) +
                                  ", expected " + key_id_text(ours_);
    const std::string malformed = "the update signature is not a minisign signature: ";
    struct Case {
        const char* what;
        std::string data;
        std::string signature;
        std::string error;
    };
    // The two key id swaps separate the id check from the signature check: a foreign signature
    // under our id gets past the first and fails the second, while our own under a foreign id is
    // refused for the id. The altered global signature swaps one base64 letter for another, so it
    // still decodes. The cut signature line keeps 40 characters, which decode to 30 bytes, so its
    // length is at fault and not its encoding.
    const Case cases[] = {
        {"tampered package", tampered, good, mismatch},
        {"tampered package, legacy signature", tampered, legacy, mismatch},
        {"one byte more", data_ + "\n", good, mismatch},
        {"signed by another key", data_, by_them, other_key},
        {"another key under our key id", data_, with_key_id_of(by_them, ours_), mismatch},
        {"our signature under another key id", data_, with_key_id_of(good, theirs_), other_key},
        {"edited trusted comment", data_,
         edit_signature(good, [](auto& lines) { lines[2] = "trusted comment: release 9.9.9"; }),
         "the trusted comment of the update signature does not match its global signature"},
        {"global signature altered", data_,
         edit_signature(good, [](auto& lines) { lines[3][5] = lines[3][5] == 'A' ? 'B' : 'A'; }),
         "the trusted comment of the update signature does not match its global signature"},
        {"unknown algorithm", data_,
         edit_signature(good,
                        [](auto& lines) {
                            std::string sig = from_base64(lines[1]);
                            // "ED" becomes "EX" while the signature keeps its 74 bytes, so the
                            // length check still passes.
                            sig[1] = 'X';
                            lines[1] = to_base64(sig);
                        }),
         "the update signature uses an unknown algorithm \"EX\""},
        {"not base64", data_, "not a signature!", malformed + "it is not base64 text"},
        {"empty", data_, "", malformed + "it is not base64 text"},
        {"a public key in its place", data_, ours_.pubkey,
         malformed + "it does not have the four lines of a signature file"},
        {"signature line cut short", data_,
         edit_signature(good, [](auto& lines) { lines[1] = lines[1].substr(0, 40); }),
         malformed + "the signature line is not a base64 signature of 74 bytes"},
        {"global signature missing", data_, edit_signature(good, [](auto& lines) { lines[3] = ""; }),
         malformed + "the global signature line is not a base64 signature of 64 bytes"},
    };
    for (const auto& c : cases) {
        auto verified = verify_minisign(c.data, c.signature, key_);
        ASSERT_FALSE(verified) << c.what;
        EXPECT_EQ(verified.error(), c.error) << c.what;
    }
}

TEST_F(UpdaterMinisign, ReadsOnlyMinisignPublicKeys) {
    const std::string prefix = "the update verification key is not a minisign public key: ";
    const std::string key_file = from_base64(ours_.pubkey);
    std::string key_line = from_base64(key_file.substr(key_file.find('\n') + 1));
    // Makes the marker "ED", which is valid in a signature but not in a key; the length stays 42
    // bytes.
    key_line[1] = 'D';
    std::string signature;
    ASSERT_NO_FATAL_FAILURE(signature = minisign_.sign(ours_, "x"));
    // The space inside the second text makes it invalid, unlike space around a text, which is
    // accepted below. The secret key file also has a comment line and a key line, so it is refused
    // only for the length of its key.
    const std::pair<std::string, std::string> cases[] = {
        {"", prefix + "it is not base64 text"},
        {"RWRCXIfCAFVShC1K qXkDwpe09frg", prefix + "it is not base64 text"},
        // The bare key line, as minisign prints it for -P, is not the key file.
        {key_file.substr(key_file.find('\n') + 1), prefix + "it is not a comment line and a key line"},
        {signature, prefix + "it is not a comment line and a key line"},
        {to_base64(read_file(ours_.secret_file)), prefix + "the key line is not a base64 key of 42 bytes"},
        {to_base64(key_file.substr(0, key_file.find('\n') + 1) + to_base64(key_line) + "\n"),
         prefix + "the key is not an Ed25519 key"},
    };
    for (const auto& [text, error] : cases) {
        auto key = read_minisign_public_key(text);
        ASSERT_FALSE(key) << text;
        EXPECT_EQ(key.error(), error) << text;
    }
    // White space around the text, as a pasted build option may have, is allowed.
    EXPECT_TRUE(read_minisign_public_key(" " + ours_.pubkey + "\n"));
}

}  // namespace
}  // namespace kivo
