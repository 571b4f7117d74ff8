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

}  // namespace

int32_t sql_prime_bucket_count(int64_t wanted) {
    const auto* found = std::ranges::find_if(kPrimeBucketCounts, [wanted](int32_t prime) { return prime >= wanted; });
    return found != kPrimeBucketCounts.end() ? *found : kPrimeBucketCounts.back();
}

}  // namespace tarv
