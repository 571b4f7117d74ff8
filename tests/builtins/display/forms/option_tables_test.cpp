/*
 * Parses a small option text into groups of rows and labels, then looks up keys and codes in the
 * rows that come out. One shared text serves two tests, which cut it at a marker such as m001 or
 * l003 to see the tables as they stand before later lines. Rows are also built from a form's
 * packed bytes, and the option file in the source tree is checked for codes that need a key.
 */
#include "builtins/display/forms/option_tables.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/paths.h"

namespace tarv::builtins {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

// Columns: the group letter, the code, three unread, two two-digit numbers, one unread, then the four texts.
constexpr std::string_view kOptions =
    "# a comment\n"
    "c001   0102 Help:^A:Show the keys:third\n"
    "c      0000 Separator:x:ignored:ignored\n"
    "c007   0000 Zoom\\:in:z:Zoom into it:\n"
    "c008   0000 Again:a:Second with its key:\n"
    "l003        Third label\n"
    "l051        Too far\n"
    "m001   0000 Old:o::\n"
    "s004   0000 Save:s::\n"
    "m002   0000 New:n::\n"
    "c009   0000 Last:\\t::\n";

// The letter c fills groups[0], m groups[1] and s groups[2]. A run ends when another letter comes,
// so the late c009 starts c afresh and code 9 is all that is left.
TEST(OptionTables, TheFileGivesGroupsLabelsAndSeparators) {
    const OptionTables tables = dtopt_parse(kOptions);
    const OptionGroup& commands = tables.groups[0];
    // The second run of c replaces the first.
    ASSERT_EQ(commands.rows.size(), 1u);
    EXPECT_EQ(commands.rows[0].code, 9);
    EXPECT_EQ(commands.keys, "\t");

    const OptionTables first = dtopt_parse(std::string(kOptions).substr(0, std::string_view(kOptions).find("m001")));
    const auto& rows = first.groups[0].rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].key, 1);
    EXPECT_EQ(rows[0].first, 1);
    EXPECT_EQ(rows[0].second, 2);
    EXPECT_EQ(rows[0].text3, "third");
    EXPECT_EQ(rows[1].label, "Separator");
    // A blank code makes the row a separator: its key x is dropped for 0, and it adds nothing to
    // the group's keys.
    EXPECT_EQ(rows[1].key, 0);
    EXPECT_EQ(rows[1].code, 0);
    EXPECT_EQ(rows[1].text2, "");
    EXPECT_EQ(rows[2].label, "Zoom\\:in");
    EXPECT_EQ(first.groups[0].keys, "\x01za");

    EXPECT_EQ(tables.labels[2], "Third label");
    EXPECT_EQ(tables.groups[1].rows.size(), 1u);  // m, replaced after s
    EXPECT_EQ(tables.groups[1].rows[0].code, 2);
    EXPECT_EQ(tables.groups[2].rows[0].key, 's');
    EXPECT_TRUE(tables.groups[5].rows.empty());
}

TEST(OptionTables, LookupsTellAMissingRowFromADisallowedCode) {
    const OptionTables tables = dtopt_parse(std::string(kOptions).substr(0, std::string_view(kOptions).find("l003")));
    const auto& rows = tables.groups[0].rows;
    OptionBits bits;
    // The bits are indexed by code, so this allows code 7 alone, while a null pointer restricts
    // nothing. Key a has a row, but its code 8 is not allowed, hence -2; no row has key q, hence
    // -1.
    bits.set(7);
    EXPECT_EQ(option_code_by_key(rows, 'z', nullptr), 7);
    EXPECT_EQ(option_code_by_key(rows, 'z', &bits), 7);
    EXPECT_EQ(option_code_by_key(rows, 'a', &bits), -2);
    EXPECT_EQ(option_code_by_key(rows, 'q', &bits), -1);
    EXPECT_EQ(option_key_by_code(rows, 8), 'a');
    EXPECT_EQ(option_key_by_code(rows, 99), 0);
    EXPECT_TRUE(option_allowed(rows, 8, nullptr));
    EXPECT_FALSE(option_allowed(rows, 8, &bits));
    EXPECT_EQ(option_keys(rows, &bits), "z");
    EXPECT_THAT(option_help_lines(rows, &bits), ElementsAre("Zoom\\:in               Zoom into it "));
    EXPECT_EQ(option_help_lines(rows, nullptr).size(), 4u);
}

TEST(OptionTables, AFormsPackedOptionsBecomeRows) {
    // The s suffix keeps the zero bytes that end each of the four texts; a plain literal would
    // stop at the first one. The key ^O becomes 15, since O is 79 and 79 - 64 = 15.
    const std::string packed = "\x05\x07\x00Open\0^O\0Open it\0more\0\x09"s + "\x06\x01\x00Shut\0s\0\0\0\x02"s;
    const std::vector<OptionRow> rows = gen_field_line(packed);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, 5);
    EXPECT_EQ(rows[0].first, 7);
    EXPECT_EQ(rows[0].second, 9);
    EXPECT_EQ(rows[0].key, 15);
    EXPECT_EQ(rows[0].text3, "more");
    EXPECT_EQ(rows[1].label, "Shut");
    EXPECT_TRUE(gen_field_line("").empty());
    // Ten bytes reach just past ^O, before the zero byte that ends it.
    EXPECT_EQ(gen_field_line(packed.substr(0, 10)).size(), 0u);  // an entry cut short is left out
}

TEST(OptionTables, TheShippedFileHasTheCodesThatFieldInputAsksFor) {
    std::ifstream file(test::source_path("share/environment/lib/dtopt2"));
    std::stringstream text;
    text << file.rdbuf();
    const OptionTables tables = dtopt_parse(text.str());
    // A code without a row gives 0, so an unreadable file, which leaves the text empty, fails here
    // too.
    for (int code : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) EXPECT_NE(option_key_by_code(tables.groups[7].rows, code), 0);
    EXPECT_NE(option_key_by_code(tables.groups[3].rows, 2), 0);
    EXPECT_NE(option_key_by_code(tables.groups[3].rows, 7), 0);
    EXPECT_EQ(option_key_by_code(tables.groups[0].rows, 34), '\r');
}

}  // namespace
}  // namespace tarv::builtins
