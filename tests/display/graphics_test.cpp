// The requests of graphic parts, graphic contexts and fonts against replies that carry only some of what was asked,
// and the diagnostics of kinds and switches that no built-in passes.
#include <gmock/gmock.h>

#include "display/codec.h"
#include "display/graphics.h"
#include "display/link_fixture.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using test::reply;
using test::requests;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Holds the link that requests go out on and replies come in on. GoogleTest builds a new fixture
// for each test, so no test sees another's traffic.
class Graphics : public testing::Test {
protected:
    /// Runs a waiting sender as its built-in does: once to send, and again when the reply has come.
    template <class Sender>
    int32_t answered_with(DsMessageType type, int32_t object, const std::vector<std::string>& attributes,
                          Sender sender) {
        // The sender runs twice with the same arguments and must answer 0 the first time. Outputs
        // are captured by reference, so what a test checks afterwards is their state after the
        // second run.
        EXPECT_EQ(sender(), 0) << "nothing can have come yet";
        // The single word "error" stands for a refusal; any other list, an empty one included, is
        // sent as an ordinary reply.
        if (attributes.size() == 1 && attributes[0] == "error") {
            test::refuse(link, type, object);
        } else {
            reply(link, type, object, attributes);
        }
        return sender();
    }

    test::DispatchedLink link;
};

TEST_F(Graphics, AGcReadBackHasTheRepliedMaskAndTheBitsOfTheSlotsThatCame) {
    // Filled with 9 so that a slot which is merely skipped shows up: slots that the reply lacks
    // must become 0.
    std::vector<int32_t> values{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    int32_t mask = -1;
    EXPECT_EQ(answered_with(DsMessageType::GetObject, 20, {"DsNgcMask=1", "DsNgcLineWidth=3"},
                            [&] { return ds_get_gc(0, 20, mask, values); }),
              1);
    // The replied mask 1 joined with bit 4 for the line width, which came in slot 4: 0x01 | 0x10 =
    // 0x11.
    EXPECT_EQ(mask, 0x11);
    EXPECT_THAT(values, ElementsAre(0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0));
    // Reading the requests also removes them; this discards what was sent so far.
    requests(link);

    // An error reply leaves the values and sets the mask to 0.
    mask = -1;
    EXPECT_EQ(answered_with(DsMessageType::GetObject, 20, {"error"}, [&] { return ds_get_gc(0, 20, mask, values); }),
              0);
    EXPECT_EQ(mask, 0);
    // Still the line width of the first reply, although the mask has gone from -1 to 0.
    EXPECT_EQ(values[4], 3);
}

TEST_F(Graphics, FontsNeverCarryTheTypefaceAsANumber) {
    // All four slots are asked for by the mask 0x0F, but the 5 in the typeface slot must not
    // appear in either request.
    std::vector<int32_t> requested{5, 700, 1, 12}, actual(9, -1);
    const int32_t font = answered_with(DsMessageType::GetObject, 11, {"DsNfsTypeface=\"Sans\"", "DsNfsWeight=400"},
                                       [&] { return ds_load_font(0, 3, 0x0F, requested, actual); });
    EXPECT_EQ(font, 11);
    // The replied typeface is a string, so its slot reads 0 like the slots that did not come, and
    // only the weight is filled in.
    EXPECT_THAT(actual, ElementsAre(0, 400, 0, 0, 0, 0, 0, 0, 0));
    // One creation and one query, though the sender ran twice: the second run only collects the
    // reply and must not create another font.
    EXPECT_THAT(requests(link),
                ElementsAre("CreateObject process=0 object=11 DsNobjectType=28 DsNparent=3 DsNfsWeight=700 "
                            "DsNfsSlant=1 DsNfsHeight=12",
                            "GetObject process=0 object=11 DsNobjectType=28 DsNfsWeight=700 DsNfsSlant=1 "
                            "DsNfsHeight=12"));

    // -1 tells a written 0 from an output that was left alone.
    int32_t width = -1, height = -1;
    EXPECT_EQ(answered_with(DsMessageType::QueryObject, 11, {"DsNwidth=40"},
                            [&] { return ds_text_extents(0, 11, "abc", width, height); }),
              1);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 0) << "an attribute that the reply lacks reads as 0";
}

TEST_F(Graphics, AnArcComesBackAsSixValuesOfSixteenBitsAndPartsAreStackedByTheirReference) {
    // The kind goes in as the one expected, which decides the attributes that are asked for, and
    // comes out as the one replied.
    int32_t kind = DsCgpArc;
    std::span<const int16_t> values;
    EXPECT_EQ(answered_with(DsMessageType::GetSubObject, 7,
                            {"DsNobjectType=6", "DsNx=70000", "DsNy=-3", "DsNwidth=30", "DsNheight=40", "DsNangle=90",
                             "DsNrotation=180"},
                            [&] { return ds_get_gpart_geometry(0, 12, 7, kDsGeometryOfKind, kind, values); }),
              1);
    // Values are cut to 16 bits: 70000 - 65536 = 4464, while -3 fits and keeps its sign.
    EXPECT_THAT(values, ElementsAre(4464, -3, 30, 40, 90, 180));
    // The zeros only fill the places of the attributes asked for; the reply brings the values.
    EXPECT_THAT(requests(link), ElementsAre("GetSubObject process=0 object=7 DsNparent=12 DsNx=0 DsNy=0 DsNwidth=0 "
                                            "DsNheight=0 DsNangle=0 DsNrotation=0 DsNobjectType=0"));
    // -1 and 0 are special references that name the last and first place. Any other number is
    // taken as a part, here 5, and the moved part 7 is then sent as DsNnextSubObject beside it.
    ds_shift_gpart(0, 12, 7, -1);
    ds_shift_gpart(0, 12, 7, 0);
    ds_shift_gpart(0, 12, 7, 5);
    EXPECT_THAT(requests(link), ElementsAre("ChangeObject process=0 object=12 DsNlastSubObject=7",
                                            "ChangeObject process=0 object=12 DsNfirstSubObject=7",
                                            "ChangeObject process=0 object=12 DsNrefSubObject=5 DsNnextSubObject=7"));
}

TEST_F(Graphics, GeometryOfKindsWithoutValuesOrOutsideTheTable) {
    int32_t kind = DsCgpPolyline;
    std::span<const int16_t> values;
    // A polyline whose reply has no point list has no points; a kind that reports itself a composite has no values.
    EXPECT_EQ(answered_with(DsMessageType::GetSubObject, 7, {"DsNobjectType=3"},
                            [&] { return ds_get_gpart_geometry(0, 12, 7, kDsGeometryOfKind, kind, values); }),
              1);
    EXPECT_EQ(kind, DsCgpPolyline);
    EXPECT_THAT(values, IsEmpty());
    // Asked for as a rectangle but replied as 9, a composite: the replied kind decides how the
    // values are read, so the DsNx that came is dropped.
    kind = DsCgpRectangle;
    EXPECT_EQ(answered_with(DsMessageType::GetSubObject, 7, {"DsNobjectType=9", "DsNx=4"},
                            [&] { return ds_get_gpart_geometry(0, 12, 7, kDsGeometryOfKind, kind, values); }),
              1);
    EXPECT_EQ(kind, DsCgpComposite);
    EXPECT_THAT(values, IsEmpty());
    EXPECT_THAT(requests(link),
                ElementsAre("GetSubObject process=0 object=7 DsNparent=12 DsNpointArray=[0] DsNobjectType=0",
                            "GetSubObject process=0 object=7 DsNparent=12 DsNx=0 DsNy=0 DsNwidth=0 DsNheight=0 "
                            "DsNobjectType=0"));
    // Neither case counts as an unknown kind, which separates them from the calls below.
    EXPECT_THAT(link.reports(), Not(HasSubstr("unknown")));

    // Kinds outside 1 to 9 set nothing and are reported; the request still goes.
    std::vector<int32_t> block{1};
    // The geometry functions add to the request that is open, so they are called between its
    // beginning and its sending.
    DsBeginRequest(DsMessageType::ChangeSubObject, 0, 7);
    // 10 and 0 lie just outside the two ends of the table. The block keeps its one value, and the
    // request goes out without attributes.
    ds_set_geometry(10, std::vector<int16_t>{1, 2}, block);
    ds_query_geometry(0);
    DsSendMessage();
    EXPECT_THAT(block, ElementsAre(1));
    // Starts with a value to show that reading an unknown kind empties the vector rather than
    // leaving it.
    std::vector<int16_t> read{5};
    ds_get_geometry(0, 12, read);
    EXPECT_THAT(read, IsEmpty());
    const std::string reports = link.reports();
    for (const char* function : {"ds_set_geometry", "ds_query_geometry", "ds_get_geometry"}) {
        EXPECT_THAT(reports, HasSubstr(function));
    }
    EXPECT_THAT(reports, HasSubstr("unknown subobject type"));
    EXPECT_THAT(requests(link), ElementsAre("ChangeSubObject process=0 object=7"));
}

TEST_F(Graphics, UnknownSwitchesAreReportedAndTheirRequestsStillGo) {
    // 5 is no known switch, so the point is not sent and only the parent goes with the request.
    ds_change_gpart_geometry(0, 12, 7, 5, DsPoint{1, 2});
    EXPECT_THAT(requests(link), ElementsAre("ChangeSubObject process=0 object=7 DsNparent=12"));
    EXPECT_THAT(link.reports(), HasSubstr("ds_change_gpart_geometry"));

    int32_t kind = 4;
    std::span<const int16_t> values;
    // 15 is no known switch, so no geometry is asked for, but the kind still is: it changes from 4
    // to the replied rectangle while the values stay empty.
    EXPECT_EQ(answered_with(DsMessageType::GetSubObject, 7, {"DsNobjectType=5"},
                            [&] { return ds_get_gpart_geometry(0, 12, 7, 15, kind, values); }),
              1);
    EXPECT_EQ(kind, DsCgpRectangle);
    EXPECT_THAT(values, IsEmpty()) << "the outputs are left alone";
    EXPECT_THAT(requests(link), ElementsAre("GetSubObject process=0 object=7 DsNparent=12 DsNobjectType=0"));
    EXPECT_THAT(link.reports(), HasSubstr("ds_get_gpart_geometry"));

    // The third argument is the switch, and 12 is not one. The reply does name a part, 4, yet the
    // answer is 0 because nothing says which attribute to read.
    EXPECT_EQ(answered_with(DsMessageType::QueryObject, 12, {"DsNfirstSubObject=4"},
                            [&] { return ds_get_gpart_sequence(0, 12, 12, 3); }),
              0);
    EXPECT_THAT(requests(link), ElementsAre("QueryObject process=0 object=12"));
    const std::string reports = link.reports();
    EXPECT_THAT(reports, HasSubstr("ds_get_gpart_sequence"));
    EXPECT_THAT(reports, HasSubstr("unknown switch"));
}

TEST_F(Graphics, ErrorRepliesLeaveTheOutputsOfTheWaitingSenders) {
    // The outputs start with values that no reply here contains, so any write on an error would
    // show.
    int32_t attribute = 77;
    EXPECT_EQ(answered_with(DsMessageType::GetSubObject, 7, {"error"},
                            [&] { return ds_get_gpart_attr(0, 12, 7, attribute); }),
              0);
    EXPECT_EQ(attribute, 77);
    std::span<const int32_t> parts;
    // Unlike a refusal, a reply that lacks the list counts as success and answers 1.
    EXPECT_EQ(answered_with(DsMessageType::GetSubObject, 9, {"DsNparent=12"},
                            [&] { return ds_get_composite(0, 12, 9, parts); }),
              1);
    EXPECT_THAT(parts, IsEmpty()) << "a reply without the list has no parts";
    // The count must still be 5 after the refusal, not reset to 0.
    DsFoundParts found{.count = 5};
    EXPECT_EQ(answered_with(DsMessageType::QueryObject, 12, {"error"},
                            [&] {
                                return ds_which_gparts(0, 12, DsArea{0, 0, 10, 10}, 3, found);
                            }),
              0);
    EXPECT_EQ(found.count, 5);
    EXPECT_EQ(answered_with(DsMessageType::QueryObject, 12, {"error"},
                            [&] {
                                return ds_which_gpart(0, 12, DsPoint{1, 1});
                            }),
              0);
    // After the last part, or in an object without parts, the client names none.
    EXPECT_EQ(
        answered_with(DsMessageType::QueryObject, 12, {}, [&] { return ds_get_gpart_sequence(0, 12, kDsNextPart, 3); }),
        0);
}

}  // namespace
}  // namespace tarv
