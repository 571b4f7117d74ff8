/*
 * Version records are texts marked by @(#) anywhere in a file's bytes, and these tests parse them,
 * pick a value by language and read them from files. parse_version_block gathers records and
 * translations, and version_string then chooses the table to search. Byte strings carry the s
 * suffix because NULs end the records and would cut a plain literal short.
 */
#include "env/system/version_records.h"

#include <gmock/gmock.h>

#include "support/files.h"

namespace tarv {
namespace {

using namespace std::string_literals;

TEST(VersionRecords, AreReadFromAnyBytesAndBelongToTheFilesOwnTable) {
    const VersionBlock block = parse_version_block(
        "\177ELF@(#)FileVersion 8.6.1.3\0junk@(#)nothing\0@(#)@(#)Comments with blanks\r\n"
        "@(#)040704b0\\ResourceVersion TVN KWRQ37901\0@(#)Translation 040904B0\0@(#)Translation 12\0@(#)Empty \0"s);
    EXPECT_THAT(block.translations, testing::ElementsAre(0x040904b0));
    // The four are FileVersion, Comments, ResourceVersion and Empty. A mark followed by a name
    // without a blank gives no record, and Translation goes to its own list, where the malformed
    // 12 is dropped.
    ASSERT_EQ(block.records.size(), 4u);
    // FileVersion names no table and gets that of the file's translation, though the Translation
    // record comes later in the bytes.
    EXPECT_EQ(block.records[0].table + "/" + block.records[0].name + "=" + block.records[0].value,
              "040904b0/FileVersion=8.6.1.3");
    EXPECT_EQ(block.records[1].name + "=" + block.records[1].value, "Comments=with blanks");
    EXPECT_EQ(block.records[2].table + "/" + block.records[2].name, "040704b0/ResourceVersion");
    EXPECT_EQ(block.records[3].value, "");
    EXPECT_TRUE(parse_version_block("no records @(#) at all @(#)").empty());
    EXPECT_TRUE(parse_version_block("@(#)040704b0\\ a table without a name\0"s).empty());
}

TEST(VersionRecords, TakeTheOnlyTranslationOrTheUsersLanguageInUnicode) {
    struct Case {
        std::string bytes;
        uint16_t user_language;
        std::optional<std::string> value;
    };
    // A sole translation is taken whatever the user's language, as in the second case. With
    // several, the table must be the user's language followed by 04b0: 0x0407 finds 040704b0,
    // while 0x0409 does not accept 040904e4 and gets nothing.
    const Case cases[] = {
        {"@(#)ResourceVersion A\0"s, 0x0407, "A"},
        {"@(#)Translation 040704b0\0@(#)ResourceVersion A\0"s, 0x0409, "A"},
        {"@(#)Translation 04090000\0@(#)040904b0\\ResourceVersion A\0"s, 0x0409, std::nullopt},
        {"@(#)Translation 040904b0\0@(#)Translation 040704b0\0@(#)040704b0\\ResourceVersion B\0"s, 0x0407, "B"},
        {"@(#)Translation 040904b0\0@(#)Translation 040704b0\0@(#)040704b0\\ResourceVersion B\0"s, 0x040C,
         std::nullopt},
        {"@(#)Translation 040904e4\0@(#)Translation 040704b0\0@(#)ResourceVersion C\0"s, 0x0409, std::nullopt},
        {"@(#)Other A\0"s, 0x0409, std::nullopt},
        {"", 0x0409, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_string(parse_version_block(c.bytes), "ResourceVersion", c.user_language), c.value) << c.bytes;
    }
}

TEST(VersionRecords, OfAFileThatCannotBeReadAreNone) {
    const test::TemporaryDirectory directory;
    directory.write("lib.so", "\177ELF\0@(#)FileVersion 8.6.1.3\0"s);
    EXPECT_EQ(wrt_get_version_string(directory.path("lib.so"), "FileVersion"), "8.6.1.3");
    // Record names are compared with their case, so this one is not found.
    EXPECT_EQ(wrt_get_version_string(directory.path("lib.so"), "fileversion"), std::nullopt);
    EXPECT_EQ(wrt_get_version_string(directory.path("missing.so"), "FileVersion"), std::nullopt);
}

}  // namespace
}  // namespace tarv
