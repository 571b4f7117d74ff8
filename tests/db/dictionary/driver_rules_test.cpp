/*
 * Checks the conditions that a table has to meet for the database drivers: uniqueness may not hang
 * on a translated column, and two reference counters must exist. The helpers build the sections of
 * a table file; a test writes them, loads the table and compares the message, where an empty text
 * means that no rule is broken.
 */
#include "db/dictionary/driver_rules.h"

#include "db/dictionary/fixture.h"
#include "env/texts/data_languages.h"
#include "util/strings.h"

namespace tarv {
namespace {

using DriverRules = DictionaryFixture;

std::string column(std::string_view name, std::string_view attributes) {
    return "F\n:NAME tcnew001." + std::string(name) + '\n' + std::string(attributes) + '\n';
}

// DUPL is the reverse of unique: 0 forbids duplicates and 1 allows them.
std::string index(int number, bool unique, std::string_view parts) {
    return formatted("I\n:INDX %d\n:ACTV 1\n:DUPL %d\n:KEYF %s\n", number, unique ? 0 : 1, std::string(parts).c_str());
}

const std::string kCounters = column("Refcntd", ":DOMA tclong") + column("Refcntu", ":DOMA tclong");
const std::string kColumns =
    column("id", ":DOMA tclong") + column("dsca", ":DOMA tctext\n:MULA 1") + column("code", ":DOMA tccode");

// The key parts: tcnew001.id is 16 characters wide in a KEYF line.
TEST_F(DriverRules, AKeyMayNotRestOnATranslation) {
    al_read_data_langs("en_US:b\nnl_NL:a\n");
    // A translated part in index 2 is accepted when the other parts are unique without it. With id
    // as primary key, dsca and id pass; with code as primary key, nothing makes id unique, and the
    // same index is refused.
    const std::pair<std::string, std::string> cases[] = {
        {index(1, true, "tcnew001.id"), ""},
        {index(1, true, "tcnew001.dsca"),
         "an MLF (tcnew001.dsca) is keypart of the primary index, which is not allowed"},
        {index(1, true, "tcnew001.id") + index(2, true, "tcnew001.dsca"),
         "the uniqueness of records in index 2 of table tcnew001 depends on MLF(s), which is not allowed"},
        {index(1, true, "tcnew001.id") + index(2, true, "tcnew001.dsca    tcnew001.id"), ""},
        {index(1, true, "tcnew001.id") + index(2, false, "tcnew001.dsca"), ""},
        {index(1, true, "tcnew001.code") + index(2, true, "tcnew001.dsca    tcnew001.id"),
         "the uniqueness of records in index 2 of table tcnew001 depends on MLF(s), which is not allowed"},
    };
    for (const auto& [indexes, broken] : cases) {
        // Each round gives tcnew001 another layout, so the loaded dictionary is dropped before the
        // file is written and read again.
        init_local_dd();
        write("dtcnew001", kColumns + kCounters + indexes);
        const qpd_table* const table = qpd_get_table("tcnew001");
        ASSERT_TRUE(table) << environment.logs();
        EXPECT_EQ(qpd_driver_rule_broken(*table).value_or(""), broken) << indexes;
    }
}

TEST_F(DriverRules, EveryTableCountsItsReferences) {
    EXPECT_EQ(qpd_driver_rule_broken(*qpd_get_table("tctst001")).value_or(""),
              "Reference column Refcntu not found table 'tctst001': the drivers need a 4-byte integer column Refcntu");
    // With Refcntu present the message moves on to Refcntd.
    write("dtcnew001", kColumns + column("Refcntu", ":DOMA tclong") + index(1, true, "tcnew001.id"));
    const qpd_table* const table = qpd_get_table("tcnew001");
    ASSERT_TRUE(table) << environment.logs();
    EXPECT_EQ(qpd_driver_rule_broken(*table).value_or(""),
              "Reference column Refcntd not found table 'tcnew001': the drivers need a 4-byte integer column Refcntd");
}

}  // namespace
}  // namespace tarv
