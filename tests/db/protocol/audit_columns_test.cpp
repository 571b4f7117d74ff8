/*
 * Checks how the lines of the audit file become audit modes for tables and columns. A line gives a
 * table or a prefix, numbers, a mode and optional columns, and the strongest matching line wins.
 * The queries answer from the last auditcols_read_file, so it has to run after each change of the
 * file.
 */
#include "db/protocol/audit_columns.h"

#include "db/dictionary/fixture.h"

namespace tarv {
namespace {

using AuditColumns = DictionaryFixture;

TEST_F(AuditColumns, TheHighestModeOfAllMatchingLinesCounts) {
    // Without the file reading succeeds but nothing is in force; a file of comments alone is in
    // force.
    EXPECT_EQ(auditcols_read_file(), 0);
    EXPECT_FALSE(auditcols_in_force());

    environment.write("lib/audit_cols", "# customers\ntccom001:100,200:A:cuno,name\n\ntc:200:C\n");
    ASSERT_EQ(auditcols_read_file(), 0);
    EXPECT_TRUE(auditcols_table_audited("Tccom001", 100));
    EXPECT_FALSE(auditcols_table_audited("tccom001", 300));
    // Both lines match cuno at 200, and A outranks C. For kind only the second line counts, and
    // that covers 200 but not 100.
    EXPECT_EQ(auditcols_column_mode("tccom001", "cuno", 200), ColumnAudit::kAlways);
    EXPECT_EQ(auditcols_column_mode("tccom001", "kind", 100), ColumnAudit::kNever);
    EXPECT_EQ(auditcols_column_mode("tccom001", "kind", 200), ColumnAudit::kWhenChanged);
}

TEST_F(AuditColumns, AWholeTableLineRaisesTheMarkerOfItsColumnsAndCommentsAloneAreInForce) {
    environment.write("lib/audit_cols", "# nothing yet\n");
    ASSERT_EQ(auditcols_read_file(), 0);
    EXPECT_TRUE(auditcols_in_force());
    EXPECT_FALSE(auditcols_table_audited("tccom001", 100));

    environment.write("lib/audit_cols", "tccom001:100:A:cuno\ntccom001:100:C\n");
    ASSERT_EQ(auditcols_read_file(), 0);
    EXPECT_EQ(auditcols_column_mode("tccom001", "name", 100), ColumnAudit::kWhenChanged);
    EXPECT_EQ(auditcols_column_mode("tccom001", "cuno", 100), ColumnAudit::kAlways);
    EXPECT_EQ(auditcols_column_mode("tccom001", "name", 200), ColumnAudit::kNever);
    const AuditColsRequest sent = auditcols_send();
    ASSERT_EQ(sent.entries.size(), 2U);
    EXPECT_EQ(sent.entries[0].key, "tccom001:100");
    EXPECT_EQ(sent.entries[0].mode, 2);
}

TEST_F(AuditColumns, AFaultyLineIsNamed) {
    for (const std::string line :
         {"tccom:100:A:cuno", "tccom001:100:Y", "tccom001:1000:A", "tccom001:*:A:a,,b", "tc"}) {
        environment.write("lib/audit_cols", "tc:*:C\n" + line);
        EXPECT_EQ(auditcols_read_file(), -1) << line;
        EXPECT_THAT(environment.logs(), testing::HasSubstr("at line #2 [" + line + "]"));
    }
    // A failed read keeps nothing, not even the valid first line.
    EXPECT_FALSE(auditcols_in_force());
}

}  // namespace
}  // namespace tarv
