/*
 * Feeds hand-written message bytes to a test link and checks how the display layer turns them into
 * the words of a DsEvent. The bytes are in hex, high byte first: a two-byte kind, a four-byte
 * receiver, then the body that the kind's layout describes. The plain reader is mostly run through
 * read_event(), the reader with an attribute list directly. Where two more bytes follow the event,
 * a successful DsReadMessageNumber() shows that the reader stopped just before them.
 */
#include <gmock/gmock.h>

#include "display/diagnostics.h"
#include "display/events.h"
#include "display/link_fixture.h"

namespace tarv {
namespace {

using test::TestLink;

DsEvent read_event(TestLink& link, std::string_view body) {
    link.feed(body);
    DsEvent event;
    DsReadEvent(event);
    return event;
}

TEST(Events, EachKindFillsTheWordsOfItsLayout) {
    TestLink link;
    DsEvent press = read_event(link, "00 01 00 00 00 05 00 00 00 2A FF FF 00 10 00 00 00 00 00 00 00 01 00 00 00 00");
    EXPECT_EQ(press.kind, DsNbuttonPress);
    EXPECT_EQ(press.receiver, 5);
    EXPECT_THAT(std::span(press.data).first(7), testing::ElementsAre(42, -1, 16, 0, 1, 0, 0));

    // Of the four shorts after the window, 1 and 2 are passed over, and 3 and 4 land in words 1
    // and 2.
    const DsEvent enter = read_event(link, "00 0A 00 00 00 01 00 00 00 02 00 01 00 02 00 03 00 04");
    EXPECT_EQ(enter.data[1], 3);
    EXPECT_EQ(enter.data[2], 4);
    // The same two bytes FF FF give 65535 for kind 7 and -1 for kind 5: the layout decides whether
    // a short keeps its sign.
    EXPECT_EQ(read_event(link, "00 07 00 00 00 01 00 00 00 02 FF FF").data[1], 65535);
    EXPECT_EQ(read_event(link, "00 05 00 00 00 01 00 00 00 02 FF FF 00 00 00 00 00 00").data[1], -1);
    const DsEvent list = read_event(link, "00 17 00 00 00 01 00 00 00 02 00 00 00 07 00 00 00 08 FF FE");
    EXPECT_EQ(list.data[1], 7);
    EXPECT_EQ(static_cast<int16_t>(list.data[3]), -2);
    const DsEvent grid = read_event(link,
                                    "00 1D 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 "
                                    "00 00 00 05 00 00 00 06 00 00 00 07 00 00 00 08 00 01 00 02");
    EXPECT_THAT(std::span(grid.data).subspan(1, 8), testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    // The last two shorts share word 9, the first in its low half: 1 and 2 give 0x00020001.
    EXPECT_EQ(grid.data[9], 0x00020001);
}

TEST(Events, AKindWithoutLayoutIsReportedAndItsBodyLeftAlone) {
    TestLink link;
    link.feed("00 0D 00 00 00 05 9A EA");
    DsEvent event;
    EXPECT_FALSE(DsReadEvent(event));
    EXPECT_EQ(event.kind, DsNoptionSelect);
    EXPECT_EQ(event.receiver, 5);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Unknown event type 13"));
    EXPECT_TRUE(DsReadMessageNumber());
}

TEST(Events, KeysAreConvertedInUnicodeModeOnly) {
    const auto key = [](bool unicode, std::string_view value) {
        TestLink link(unicode);
        DsEvent event = read_event(link, "00 04 00 00 00 01 00 00 00 02 " + std::string(value) + " 08 00");
        EXPECT_EQ(event.data[4], 0x800);
        return event.data[1];
    };
    // In Unicode mode 0x80000041 loses its top bit and becomes 0x41, while 0x04000041, which lacks
    // that bit, stays whole.
    EXPECT_EQ(key(true, "80 00 00 41"), 0x41);
    EXPECT_EQ(key(true, "04 00 00 41"), 0x04000041);
    EXPECT_EQ(key(false, "80 00 00 41"), static_cast<int32_t>(0x80000041));
    EXPECT_EQ(key(true, "80 00 00 E9"), 0xE9);
}

TEST(Events, AnExtendedEventKeepsItsAttributesWithIt) {
    TestLink link;
    link.feed(
        "00 1D 00 00 00 05 00 00 00 2A 00 00 00 03 00 11 00 00 00 09 01 00 00 00 00 04 00 00 00 01 00 00 00 02 "
        "00 00 00 03 00 00 00 04 00 8A 00 00 00 01");
    DsEvent event;
    DsAttributeList list;
    EXPECT_TRUE(DsReadExtEvent(event, list));
    EXPECT_EQ(event.data[0], 42);
    EXPECT_EQ(event.data[1], 9);
    // The range came as 1, 2, 3, 4, and each pair is stored swapped.
    EXPECT_THAT(std::span(event.data).subspan(5, 4), testing::ElementsAre(2, 1, 4, 3));
    EXPECT_EQ(event.data[9] & 0xFFFF, 1);
    EXPECT_EQ(ds_list_attr_size(&list, ds_attr::DsNrange), 4);
    EXPECT_EQ(ds_list_attr_size(&list, ds_attr::DsNcolumn), 0);
}

TEST(Events, AnExtendedEventWithTooManyAttributesKeepsNoneAndIsReadToItsEnd) {
    TestLink link;
    std::string attributes;
    // The count in the message is 0x21, or 33, so it matches this loop only while kDsMaxAttributes
    // is 32; change both together.
    for (int i = 0; i < kDsMaxAttributes + 1; ++i) attributes += " 00 11 00 00 00 01";
    link.feed("00 1D 00 00 00 05 00 00 00 2A 00 00 00 21" + attributes + " 9A EA");
    DsEvent event;
    DsAttributeList list;
    EXPECT_TRUE(DsReadExtEvent(event, list));
    EXPECT_EQ(list.count, 0);
    const std::string reports = link.reports();
    EXPECT_THAT(reports, testing::HasSubstr("keyword : DsReadExtEvent"));
    EXPECT_EQ(reports.find("Too many"), reports.rfind("Too many"));
    EXPECT_TRUE(DsReadMessageNumber());
}

}  // namespace
}  // namespace tarv
