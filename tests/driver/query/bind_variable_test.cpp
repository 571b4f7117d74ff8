/*
 * Checks how a holder takes over the set of a new request. When type and row size agree, the set
 * it has is emptied and refilled, so pointers to it stay valid; otherwise its set takes on the new
 * layout. The version tells variables that the rows have changed.
 */
#include "driver/framework/query/bind_variable.h"

#include <gmock/gmock.h>

#include "db/query/rds_sorted.h"

namespace tarv::driver {
namespace {

using testing::ElementsAre;

/// A set as a view request brings it: sorted, one column.
std::unique_ptr<qp_rds> set_of(RdsType type, size_t size, std::initializer_list<std::string_view> members) {
    auto set = rds_open_single(type, size, kRdsSorted | kRdsKept);
    // Each member must have at least size bytes, as exactly that many are read: "xyz" with size 2
    // goes in as "xy".
    for (const std::string_view member : members) EXPECT_TRUE(rds_insert_sorted(*set, ConstRow(member.data(), size)));
    rds_rewind(*set);
    return set;
}

std::vector<std::string> members(const qps_holder& holder) {
    qp_rds& set = *holder.value().set;
    std::vector<std::string> found;
    rds_rewind(set);
    while (rds_fetch_next(set) == QpResult::kYes) found.emplace_back(as_text(rds_current_row(set)));
    // Reading moves the set's position, so it is put back for the next reader.
    rds_rewind(set);
    return found;
}

TEST(Holder, KeepsItsSetEmptiedForOneOfTheSameTypeAndRowSize) {
    qps_holder holder;
    ASSERT_TRUE(holder.assign(set_of(RdsType::kText, 2, {"cc", "aa", "bb"})));
    const qp_rds* kept = holder.value().set;
    const uint32_t version = holder.version();

    ASSERT_TRUE(holder.assign(set_of(RdsType::kText, 2, {"zz", "dd"})));
    EXPECT_EQ(holder.value().set, kept);
    EXPECT_THAT(members(holder), ElementsAre("dd", "zz")) << "nothing of the set before is left";
    EXPECT_GT(holder.version(), version) << "its variables must see the new rows";

    // First only the type differs, then type and size.
    for (const auto& [type, size] : {std::pair(RdsType::kRaw, 2), std::pair(RdsType::kText, 3)}) {
        ASSERT_TRUE(holder.assign(set_of(type, size, {"xyz"})));
        EXPECT_EQ(holder.value().set->columns.front().type, type);
        EXPECT_EQ(holder.value().set->row_size, size);
        EXPECT_THAT(members(holder), ElementsAre(std::string("xyz", size)));
    }
}

}  // namespace
}  // namespace tarv::driver
