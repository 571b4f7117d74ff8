/*
 * Computes a case-blind name checksum from two running sums, and SHA-1 digests through the
 * functions that nettle_library() hands out.
 */
#include "util/checksums.h"

#include "util/hex.h"
#include "util/nettle_library.h"
#include "util/strings.h"

namespace tarv {

uint16_t al_name_checksum(std::string_view name) {
    constexpr int kModulus = 255;
    int64_t sum = 0;
    int64_t total = 0;
    for (const char c : name) {
        // A byte above 0x7f counts as negative. One subtraction is enough, as the sum is below 255
        // before and grows by at most 127. For "a" both sums are 97, which gives 0x6161.
        sum += static_cast<signed char>(to_lower(c));
        if (sum >= kModulus) sum -= kModulus;
        total += sum;
    }
    return static_cast<uint16_t>((total % kModulus & 0xff) << 8 | (sum & 0xff));
}

void sha_init(sha_state& state) {
    nettle_library().start_sha1(&state);
}

std::string sha1_hex(std::string_view bytes) {
    sha_state state;
    sha_init(state);
    nettle_library().add_to_sha1(&state, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    std::string digest(SHA1_DIGEST_SIZE, '\0');
    nettle_library().finish_sha1(&state, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
    return hex_encode(digest);
}

}  // namespace tarv
