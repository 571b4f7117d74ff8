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

constexpr std::array<uint32_t, 256> crc32_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ kCrc32Polynomial : crc >> 1;
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = crc32_table();

}  // namespace

uint32_t sql_hash_string_crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) crc = kCrc32Table[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

int32_t sql_prime_bucket_count(int64_t wanted) {
    const auto* found = std::ranges::find_if(kPrimeBucketCounts, [wanted](int32_t prime) { return prime >= wanted; });
    return found != kPrimeBucketCounts.end() ? *found : kPrimeBucketCounts.back();
}

}  // namespace tarv
