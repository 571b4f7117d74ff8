#include "sql/base/hash_table.h"

#include <algorithm>
#include <array>

namespace tarv {

namespace {

constexpr std::array<int32_t, 27> kPrimeBucketCounts{
    13,      23,      47,       97,       193,      383,       769,       1531,      3067,
    6143,    12289,   24571,    49157,    98299,    196613,    393209,    786433,    1572869,
    3145721, 6291449, 12582917, 25165813, 50331653, 100663291, 201326611, 402653189, 805306357,
};

constexpr uint32_t kCrc32Polynomial = 0xEDB88320;

/// Table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are taken in one step.
constexpr std::array<std::array<uint32_t, 256>, 8> crc32_tables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ kCrc32Polynomial : crc >> 1;
        tables[0][byte] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (uint32_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    }
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kCrc32Tables = crc32_tables();

uint32_t crc32_step(uint32_t crc, uint8_t byte) {
    return kCrc32Tables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

uint32_t sql_hash_string_crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFF;
    const auto* next = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left = bytes.size();
    for (; left >= 8; left -= 8, next += 8) {
        const uint32_t low =
            crc ^ (uint32_t{next[0]} | uint32_t{next[1]} << 8 | uint32_t{next[2]} << 16 | uint32_t{next[3]} << 24);
        crc = kCrc32Tables[7][low & 0xFF] ^ kCrc32Tables[6][(low >> 8) & 0xFF] ^ kCrc32Tables[5][(low >> 16) & 0xFF] ^
              kCrc32Tables[4][low >> 24] ^ kCrc32Tables[3][next[4]] ^ kCrc32Tables[2][next[5]] ^
              kCrc32Tables[1][next[6]] ^ kCrc32Tables[0][next[7]];
    }
    for (; left > 0; --left, ++next) crc = crc32_step(crc, *next);
    return ~crc;
}

int32_t sql_prime_bucket_count(int64_t wanted) {
    const auto* found = std::ranges::find_if(kPrimeBucketCounts, [wanted](int32_t prime) { return prime >= wanted; });
    return found != kPrimeBucketCounts.end() ? *found : kPrimeBucketCounts.back();
}

}  // namespace tarv
