/*
 * Exercises the attributes whose values are blocks with texts inside: string arrays, menu data,
 * command strings and tree data. Blocks are given as hex and run through the writers, and the
 * bytes sent are compared with the expected ones. The reading side is fed bytes through the same
 * kind of test link, and the trace dump is checked by its printed text. Errors show up in the
 * link's collected failures.
 */
#include <gmock/gmock.h>

#include "display/codec.h"
#include "display/link_fixture.h"
#include "display/structured.h"

namespace tarv {
namespace {

using test::bytes;
using test::TestLink;

// Gives the bytes sent as hex, followed by " | " and the failures if there are some. A result that
// begins with " | " therefore proves that nothing was sent.
std::string written(void (*writer)(const uint8_t*, int32_t), std::string_view hex_block) {
    TestLink link(true);
    link.bare_values = true;
    const std::string block = bytes(hex_block);
    writer(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()));
    return link.sent() + (link.failures.empty() ? "" : " | " + link.failures);
}

TEST(StructuredAttributes, TextsInsideBecomeCountedUtf8) {
    // The length 9 is 2 for the item count, 4 for "ab" and 3 for "c". A closing zero adds no empty
    // item, yet a lone zero is one empty string. Lengths count the converted bytes, so E9 becomes
    // C3 A9 with length 2.
    EXPECT_EQ(written(DsWriteUTF8StringArray, "61 62 00 63 00"), "00 00 00 09 00 02 00 02 61 62 00 01 63");
    EXPECT_EQ(written(DsWriteUTF8StringArray, "61 62 00 63"), "00 00 00 09 00 02 00 02 61 62 00 01 63");
    EXPECT_EQ(written(DsWriteUTF8StringArray, "00"), "00 00 00 04 00 01 00 00");
    EXPECT_EQ(written(DsWriteUTF8StringArray, "E9 00"), "00 00 00 06 00 01 00 02 C3 A9");
    // Swapping the name's closing zero for a two-byte length adds one byte, so 17 bytes become 18
    // (0x12). The leading total must be worked out from the converted size, not the input's.
    EXPECT_EQ(written(DsWriteUTF8MenuData, "00 00 00 02 00 00 00 01 01 00 07 46 69 6C 65 00 00"),
              "00 00 00 12 00 00 00 02 00 00 00 01 01 00 07 00 04 46 69 6C 65 00");
    EXPECT_EQ(written(DsWriteUTF8CommandStrings, "00 00 00 01 00 00 00 01 01 02 03 04 61 00 62 63 00"),
              "00 00 00 13 00 00 00 01 00 00 00 01 01 02 03 04 00 01 61 00 02 62 63");
    EXPECT_EQ(written(DsWriteUTF8TreeData, "00 00 00 01 00 00 00 01 00 00 00 01 " + test::hex(std::string(18, 'r')) +
                                               " 07 78 00 01 02 03 04 05 06"),
              "00 00 00 28 00 00 00 01 00 00 00 01 00 00 00 01 " + test::hex(std::string(18, 'r')) +
                  " 07 00 01 78 01 02 03 04 05 06");
}

TEST(StructuredAttributes, BadVersionsAndSizesFailTheLink) {
    EXPECT_THAT(written(DsWriteUTF8MenuData, "00 00 00 07 00 00 00 00"),
                testing::HasSubstr("Illegal DsNmenuData version"));
    EXPECT_EQ(written(DsWriteUTF8CommandStrings, "00 00 00 02 00 00 00 00"),
              " | DsWriteUTF8CommandStrings: Illegal DsNcommandStrings version\n");
    EXPECT_EQ(written(DsWriteUTF8TreeData, "00 00 00 03 00 00 00 00 00 00 00 00"),
              " | DsWriteUTF8TreeData: Illegal DsNTreeData version\n");
    // Version 2 passes the version check, so this block gets as far as the size check and fails
    // there.
    EXPECT_THAT(written(DsWriteUTF8TreeData, "00 00 00 02 00 00 00 05 00 00 00 00 01 02"),
                testing::HasSubstr("Illegal DsNTreeData size"));
}

TEST(StructuredAttributes, AReceivedStringArrayIsReadAsItsByteCountSays) {
    TestLink link(true);
    // The second string claims 9 bytes, but only 2 remain of the 10 announced for the array. It is
    // cut to "cc", and the marker 9A EA behind the array is still there for the next read.
    link.feed("00 00 00 0A 00 02 00 02 61 62 00 09 63 63 9A EA");
    DsAttribute entry;
    EXPECT_TRUE(DsReadUTF8StringArray(entry));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.bytes().data()), entry.bytes().size()),
              std::string("ab\0cc\0", 6));
    EXPECT_TRUE(DsReadMessageNumber());
    // One byte cannot hold the two-byte item count. The failure is reported, but the read still
    // returns true with an empty entry.
    link.feed("00 00 00 01 00");
    EXPECT_TRUE(DsReadUTF8StringArray(entry));
    EXPECT_EQ(entry.length, 0);
    EXPECT_EQ(link.failures, "DsReadUTF8StringArray: illegal data length\n");
}

TEST(StructuredAttributes, TheServerMayNotSendMenusCommandsOrTrees) {
    TestLink link(true);
    // 00 E8 is the id of DsNmenuData.
    link.feed("00 E8 00 00 00 00");
    DsAttribute entry;
    DsAttributeList::Pool pool;
    EXPECT_FALSE(DsReadAttribute(entry, pool));
    EXPECT_EQ(link.failures, "DsReadAttribute: no get on DsNmenuData supported\n");
}

TEST(StructuredAttributes, TheTraceDecodesMenuDataOfVersionsOneAndTwo) {
    const auto dumped = [](std::string_view hex_block) {
        TestLink link;
        const std::string block = bytes(hex_block);
        DsAttribute entry;
        entry.id = ds_attr::DsNmenuData;
        // The entry points into block, which has to outlive the dump call.
        entry.pointer = block.data();
        entry.length = static_cast<int32_t>(block.size());
        DsDumpMenuData(entry);
        return link.reports();
    };
    // Version 1 holds level, id and flags in four bytes each; version 2 packs them into one, two
    // and one. The packed fields are signed, so FF FF prints as -00001.
    EXPECT_EQ(dumped("00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 07 46 00 00 00 00 03"),
              "\tVersion=1, Count=1\n\t\tLevel=02, Id=000007, Flags=03, Name=F\n");
    EXPECT_EQ(dumped("00 00 00 02 00 00 00 02 01 00 07 46 69 6C 65 00 00 FF FF FF 45 00 FF"),
              "\tVersion=2, Count=2\n\t\tLevel=01, Id=000007, Flags=00, Name=File\n"
              "\t\tLevel=-1, Id=-00001, Flags=-1, Name=E\n");
    // Two entries are announced, but the second breaks off inside its id. The complete one is
    // printed before the complaint.
    EXPECT_EQ(dumped("00 00 00 02 00 00 00 02 01 00 07 46 00 00 02 00"),
              "\tVersion=2, Count=2\n\t\tLevel=01, Id=000007, Flags=00, Name=F\n\n\tBuffer too small!\n");
    EXPECT_EQ(dumped("00 00 00 03 00 00 00 01 01 00 07 46 00 00 00 00 00 00"),
              "\tVersion=3, Count=1\n\\tUnsuported version\n");
    EXPECT_EQ(dumped("00 00 00 02 00 00 00 00"), "\tVersion=2, Count=0\n");
    EXPECT_EQ(dumped("00 00 00 02"), "\n\tBuffer too small!\n");
}

}  // namespace
}  // namespace tarv
