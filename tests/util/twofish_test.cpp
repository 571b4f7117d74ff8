/*
 * Checks the encryption of text to hex digits against Nettle's Twofish, the way back, and the
 * error code of each fault.
 */
#include "util/twofish.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include "util/hex.h"

namespace tarv {
namespace {

const std::string kKeyBytes = "0123456789abcdefghijklmnopqrstuv";
// Built from the constant above it, which must therefore stay first.
const std::string kKey = hex_encode(kKeyBytes);

TEST(Twofish, EnciphersEachBlockSixteenTimes) {
    // The 17 letters need a second block of 16 bytes; the array fills the rest with zeros.
    uint8_t blocks[32] = "seventeen letters";
    twofish_ctx context;
    twofish_set_key(&context, kKeyBytes.size(), reinterpret_cast<const uint8_t*>(kKeyBytes.data()));
    for (int i = 0; i < 16; ++i) twofish_encrypt(&context, sizeof blocks, blocks, blocks);

    const std::string digits = twofish_encrypt_hex("seventeen letters", kKey).text;
    EXPECT_EQ(digits, hex_encode({reinterpret_cast<char*>(blocks), sizeof blocks}));
    EXPECT_EQ(twofish_decrypt_hex(digits, kKey).text, "seventeen letters");
}

TEST(Twofish, EachFaultHasItsCode) {
    // The key of x has the right length of 64 but no hex digits, which separates a bad digit from
    // a bad length.
    const std::string block(32, 'a'), no_key(64, 'x');
    EXPECT_EQ(twofish_encrypt_hex("", "00").error, -1);
    EXPECT_EQ(twofish_encrypt_hex("", no_key).error, -3);
    EXPECT_EQ(twofish_encrypt_hex("", kKey, 32).error, -4);
    // Thirty digits are no whole block; this is reported before the equally unusable key.
    EXPECT_EQ(twofish_decrypt_hex(block.substr(2), "").error, -1);
    EXPECT_EQ(twofish_decrypt_hex(no_key, kKey).error, -2);
    EXPECT_EQ(twofish_decrypt_hex(block, "00").error, -3);
    EXPECT_EQ(twofish_decrypt_hex(block, no_key).error, -5);
    EXPECT_EQ(twofish_decrypt_hex(block, kKey, 16).error, -6);
}

}  // namespace
}  // namespace tarv
