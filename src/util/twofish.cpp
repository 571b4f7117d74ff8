#include "util/twofish.h"

#include "util/hex.h"
#include "util/nettle_library.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kBlock = TWOFISH_BLOCK_SIZE;
constexpr size_t kKeyDigits = 2 * TWOFISH256_KEY_SIZE;
constexpr int kRepeats = 16;

void apply_repeatedly(decltype(::nettle_twofish_encrypt)* cipher, const std::string& key, std::string& blocks) {
    twofish_ctx context;
    nettle_library().set_twofish256_key(&context, reinterpret_cast<const uint8_t*>(key.data()));
    auto* bytes = reinterpret_cast<uint8_t*>(blocks.data());
    for (int i = 0; i < kRepeats; ++i) cipher(&context, blocks.size(), bytes, bytes);
}

}  // namespace

CipherResult twofish_encrypt_hex(std::string_view plain, std::string_view key, size_t room) {
    if (key.size() != kKeyDigits) return CipherResult::failure(-1);
    const auto key_bytes = hex_decode(key);
    if (!key_bytes) return CipherResult::failure(-3);

    const size_t count = plain.empty() ? 1 : (plain.size() + kBlock - 1) / kBlock;
    std::string blocks = padded(plain, count * kBlock, '\0');
    if (2 * blocks.size() >= room) return CipherResult::failure(-4);
    apply_repeatedly(nettle_library().encrypt_twofish, *key_bytes, blocks);
    return {hex_encode(blocks)};
}

CipherResult twofish_decrypt_hex(std::string_view digits, std::string_view key, size_t room) {
    if (digits.empty() || digits.size() % (2 * kBlock) != 0) return CipherResult::failure(-1);
    auto blocks = hex_decode(digits);
    if (!blocks) return CipherResult::failure(-2);
    if (key.size() != kKeyDigits) return CipherResult::failure(-3);
    const auto key_bytes = hex_decode(key);
    if (!key_bytes) return CipherResult::failure(-5);
    if (blocks->size() >= room) return CipherResult::failure(-6);

    apply_repeatedly(nettle_library().decrypt_twofish, *key_bytes, *blocks);
    return {blocks->substr(0, blocks->find('\0', blocks->size() - kBlock))};
}

}  // namespace tarv
