// The identifiers that the audit servers of an environment draw from one record.

#include <gmock/gmock.h>

#include "driver/audit/transaction_ids.h"

namespace tarv::driver {
namespace {

TEST(TransactionIds, CountWithinASecondAndCarryIntoTheNext) {
    AuditSeqnrRecord record{kSeqnrVersion, 0, 0, 0x1234, {}};
    const auto id = [&](int64_t now) {
        const TransactionId next = next_transaction_id(record, now);
        return std::pair(next.first, static_cast<uint32_t>(next.second));
    };
    EXPECT_EQ(id(1000), std::pair(1000, 0x1234u));
    EXPECT_EQ(id(1000), std::pair(1000, 0x11234u));
    EXPECT_EQ(id(999), std::pair(1000, 0x21234u)) << "a clock that goes back keeps the second";
    for (int i = 3; i <= 65535; ++i) id(1000);
    EXPECT_EQ(id(1000), std::pair(1001, 0x1234u)) << "the 65537th";
    EXPECT_EQ(id(1000), std::pair(1001, 0x11234u));
    EXPECT_EQ(id(1002), std::pair(1002, 0x1234u));
}

TEST(TransactionIds, TheChecksumAddsTheSumsOfHostAndRoot) {
    // Fletcher-16 of "a" is 0x6161; of "ab" it is 0x25C3.
    EXPECT_EQ(seqnr_checksum("a", "ab"), static_cast<uint16_t>(0x6161 + 0x25C3));
    EXPECT_EQ(seqnr_checksum("", ""), 0);
}

}  // namespace
}  // namespace tarv::driver
