#include <gmock/gmock.h>

#include "programs/qdmpost/table_tools.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class RoundTrip : public TableTools {
protected:
    void fill_all() {
        create("tctst001", 20, fill_every_type);
        create("tcitm001", 12, fill_item);
        create("tccom002", 5, fill_salesperson);
        create("tccom002", 3, fill_salesperson, 101);
    }
};

TEST_F(RoundTrip, OneDumpOfAllTablesLoadsBackToEqualRows) {
    fill_all();
    const std::vector<std::string> types = rows("tctst001"), items = rows("tcitm001"), people = rows("tccom002"),
                                   others = rows("tccom002", 101);
    ASSERT_EQ(types.size(), 20u);
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tctst001", "tcitm001", "tccom002", "-O", environment.path("dump"), "-C", "100", "101"});
    // Two tables lack company 101: the run goes on, and ends with their failure though the last table dumped.
    ASSERT_EQ(dumped.status, 3) << dumped.errors << environment.logs();
    EXPECT_THAT(dumped.errors, HasSubstr("tctst001101              Table doesn't exist\n"));
    for (const char* table : {"tctst001", "tcitm001", "tccom002"}) drop(table);
    drop("tccom002", 101);
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    EXPECT_EQ(rows("tctst001"), types);
    EXPECT_EQ(rows("tcitm001"), items);
    EXPECT_EQ(rows("tccom002"), people);
    EXPECT_EQ(rows("tccom002", 101), others);
}

}  // namespace
}  // namespace tarv
