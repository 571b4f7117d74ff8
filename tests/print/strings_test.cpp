/*
 * Checks the lookup of numbered texts and of labels, first in the table that use_string_table has
 * put in force and then among the program's own. The table is process-wide state, so each test
 * takes its table back with a null pointer before it ends.
 */
#include "print/strings.h"

#include <gtest/gtest.h>

namespace tarv::print {
namespace {

TEST(Strings, ALanguagesTableWinsWhereItHasTheNumber) {
    EXPECT_EQ(resource_text(kStrChangeFont), u"Change font %1 (%2)");
    EXPECT_EQ(resource_text(1), u"");
    constexpr StringEntry kGerman[] = {{kStrChangeFont, u"Schrift %1 (%2) ändern"}};
    const StringTable table{kGerman};
    use_string_table(&table);
    EXPECT_EQ(resource_text(kStrChangeFont), u"Schrift %1 (%2) ändern");
    EXPECT_EQ(resource_text(kStrChangePosition), u"Change position");
    // The table was handed over by address and lives in this function, so it must be withdrawn
    // before the function returns.
    use_string_table(nullptr);
    EXPECT_EQ(resource_text(kStrChangeFont), u"Change font %1 (%2)");
}

TEST(Strings, ALanguagesLabelsStandForTheProgramsOwn) {
    EXPECT_EQ(label_text(u"&File"), u"&File");
    constexpr LabelEntry kGerman[] = {{u"&File", u"&Datei"}, {u"Change &font %1 (%2)", u"&Schrift %1 (%2) ändern"}};
    const StringTable table{{}, kGerman};
    use_string_table(&table);
    EXPECT_EQ(label_text(u"&File"), u"&Datei");
    EXPECT_EQ(label_text(u"&Help"), u"&Help");
    use_string_table(nullptr);
    EXPECT_EQ(label_text(u"&File"), u"&File");
}

}  // namespace
}  // namespace tarv::print
