/*
 * Calls the window, drawing, printing and bar functions and compares the requests they put on the
 * link, written out as text with their attributes in order. Functions that only tell the server
 * something are checked by that text alone. Functions that ask a question also need an answer
 * queued with reply() or refuse(), and their return value tells whether the answer is still
 * awaited (0), has come or was refused (-1). requests(link) hands over what was sent since its
 * last call, so a case can check one stage after another.
 */
#include <gmock/gmock.h>

#include <sstream>

#include "display/displays.h"
#include "display/drawing_requests.h"
#include "display/link_fixture.h"
#include "display/main_windows.h"
#include "display/startup.h"
#include "display/waits.h"
#include "display/window_requests.h"
#include "util/bytes.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using test::reply;
using test::requests;
using testing::ElementsAre;
using testing::IsEmpty;

class WindowRequests : public testing::Test {
protected:
    // Sets the startup record that the request functions consult to choose their dialect. Both
    // fields are written each time, so a call without flags also takes back the flags of an
    // earlier call in the same case.
    void serve(int32_t type, uint32_t flags = 0) {
        ds_startup().server_type = type;
        ds_startup().server_flags = flags;
    }

    test::DispatchedLink link;
};

TEST_F(WindowRequests, AWindowsStateSpeaksTheServersDialect) {
    // One server type gets ChangeWindow with an operation in DsNtype, the other ChangeObject with
    // a state in DsNsetState. The two number ranges are unrelated: raising is 36 in one and 4 in
    // the other, lowering is 35 and 5, so a code cannot be carried over from one dialect to the
    // other.
    serve(kDsServerKa);
    ds_map_window(5, 12);
    ds_unmap_window(5, 12);
    ds_raise_window(5, 12);
    ds_lower_window(5, 12);
    ds_update_window(5, 12);
    serve(kDsServerKx);
    ds_map_window(5, 12);
    ds_unmap_window(5, 12);
    ds_raise_window(5, 12);
    ds_lower_window(5, 12);
    ds_update_window(5, 12);
    EXPECT_THAT(
        requests(link),
        ElementsAre("ChangeWindow process=5 object=12 DsNtype=33", "ChangeWindow process=5 object=12 DsNtype=34",
                    "ChangeWindow process=5 object=12 DsNtype=36", "ChangeWindow process=5 object=12 DsNtype=35",
                    "ChangeWindow process=5 object=12 DsNtype=1", "ChangeObject process=5 object=12 DsNsetState=1",
                    "ChangeObject process=5 object=12 DsNsetState=2", "ChangeObject process=5 object=12 DsNsetState=4",
                    "ChangeObject process=5 object=12 DsNsetState=5",
                    "ChangeObject process=5 object=12 DsNsetState=11"));
}

TEST_F(WindowRequests, ARefreshBringsTheFieldObjectsUpToDateWhenTheServerKeepsThem) {
    // The field objects flag makes no difference to this server type, which gets one ChangeWindow
    // for each refresh with the operation passed through unchanged.
    serve(kDsServerKa, kDsFieldObjects);
    ds_refresh_window(5, 12, 37);
    ds_refresh_window(5, 12, 1);
    // Here the operation is translated, 37 to state 3 and 1 to state 11.
    serve(kDsServerKx);
    ds_refresh_window(5, 12, 37);
    ds_refresh_window(5, 12, 1);
    // With the flag set, the refresh sends a second request, state 6, and it has to come after
    // state 11.
    serve(kDsServerKx, kDsFieldObjects);
    ds_refresh_window(5, 12, 1);
    EXPECT_THAT(
        requests(link),
        ElementsAre("ChangeWindow process=5 object=12 DsNtype=37", "ChangeWindow process=5 object=12 DsNtype=1",
                    "ChangeObject process=5 object=12 DsNsetState=3", "ChangeObject process=5 object=12 DsNsetState=11",
                    "ChangeObject process=5 object=12 DsNsetState=11",
                    "ChangeObject process=5 object=12 DsNsetState=6"));
}

TEST_F(WindowRequests, NewWindowsTakeConsecutiveIdsAndSendTheirPlaceInOrder) {
    // Sizes and places are passed rows first but sent columns first: 24, 80, 1, 2 becomes column
    // 2, row 1, 80 columns and 24 rows. The frame window's last pair is turned round in the same
    // way, so 30, 40 arrives as DsNx=40 and DsNy=30.
    const int32_t first = ds_create_window(5, 11, 24, 80, 1, 2, 7, 0);
    const int32_t second = ds_create_sub_window(5, first, 3, 10, 20, 4, 5);
    const int32_t third = ds_create_frame_window(5, first, 3, 10, 20, 4, 5, 30, 40);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    // Asking for the next id uses the same counter as the three windows, so the answer follows the
    // third one directly.
    EXPECT_EQ(ds_next_object_id(), third + 1);
    const auto id = [](int32_t value) { return " object=" + std::to_string(value) + " "; };
    EXPECT_THAT(requests(link),
                ElementsAre("CreateCWindow process=5" + id(first) +
                                "DsNparent=11 DsNtype=1 DsNcolumn=2 DsNrow=1 DsNcolumns=80 DsNrows=24 DsNforeground=7 "
                                "DsNbackground=0",
                            "CreateCWindow process=5" + id(second) + "DsNparent=" + std::to_string(first) +
                                " DsNcontext=3 DsNtype=2 DsNcolumn=5 DsNrow=4 DsNcolumns=20 DsNrows=10 "
                                "DsNborderWidth=0",
                            "CreateCWindow process=5" + id(third) + "DsNparent=" + std::to_string(first) +
                                " DsNcontext=3 DsNtype=3 DsNcolumn=5 DsNrow=4 DsNcolumns=20 DsNrows=10 DsNx=40 "
                                "DsNy=30 DsNborderWidth=0"));
}

TEST_F(WindowRequests, CharacterWindowChangesCarryTheirOperationFirst) {
    // This function takes the column before the row and the width before the height, so 1, 2, 3, 4
    // is sent as row 2, column 1, 4 rows and 3 columns. ds_move_cursor below takes its row first.
    ds_clear_window(5, 12, 1, 2, 3, 4);
    ds_set_foreground(5, 12, 7);
    ds_set_background(5, 12, 4);
    ds_cursor_off(5, 12);
    ds_cursor_on(5, 12);
    ds_move_cursor(5, 12, 3, 9);
    ds_beep(5, 12);
    ds_clear_to_end(5, 12);
    ds_attribute_add(5, 12, 0x200);
    ds_attribute_remove(5, 12, 0x200);
    ds_set_attribute(5, 12, 0x100);
    ds_window_reset(5, 12);
    // Switching on and switching off share operation 20 and differ only in DsNmode, 1 for on and 2
    // for off. Attributes are written in decimal, so 0x400 shows as 1024.
    ds_clear_attr_on(5, 12, 2, 3, 10, 0x400);
    ds_clear_attr_off(5, 12, 2, 3, 10, 0x400);
    ds_move_window(5, 12, 6, 7);
    ds_resize_window(5, 12, 8, 9);
    ds_scroll_window(5, 12);
    ds_no_scroll(5, 12);
    ds_set_input_mode(5, 12, DsInputMode::kInsert);
    const std::string head = "ChangeCWindow process=5 object=12 DsNtype=";
    EXPECT_THAT(requests(link),
                ElementsAre(head + "2 DsNrow=2 DsNcolumn=1 DsNrows=4 DsNcolumns=3", head + "5 DsNforeground=7",
                            head + "6 DsNbackground=4", head + "7", head + "8", head + "9 DsNrow=3 DsNcolumn=9",
                            head + "10", head + "13", head + "14 DsNattribute=512", head + "15 DsNattribute=512",
                            head + "17 DsNattribute=256", head + "19",
                            head + "20 DsNrow=2 DsNcolumn=3 DsNcolumns=10 DsNmode=1 DsNattribute=1024",
                            head + "20 DsNrow=2 DsNcolumn=3 DsNcolumns=10 DsNmode=2 DsNattribute=1024",
                            head + "24 DsNrow=6 DsNcolumn=7", head + "25 DsNrows=8 DsNcolumns=9", head + "26",
                            head + "27", head + "47 DsNmode=1"));
}

TEST_F(WindowRequests, TheCursorQuestionWaitsForItsReplyAndAnErrorLeavesTheOutputs) {
    serve(kDsServerKa);
    int32_t row = -1, column = -1;
    // The reply is queued before the question is asked, because this call comes back with the
    // finished answer rather than with 0 for a second try.
    reply(link, DsMessageType::GetCWindow, 12, {"DsNrow=4", "DsNcolumn=9"});
    EXPECT_EQ(ds_data_input(0, 12, row, column), 1);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 9);
    test::refuse(link, DsMessageType::GetCWindow, 12);
    EXPECT_EQ(ds_data_input(0, 12, row, column), -1);
    // The row still holds 4 from the first answer, since a refused question returns -1 without
    // writing to its outputs.
    EXPECT_EQ(row, 4);
    EXPECT_THAT(requests(link),
                ElementsAre("GetCWindow process=0 object=12 DsNtype=11", "GetCWindow process=0 object=12 DsNtype=11"));
}

TEST_F(WindowRequests, AYieldingQuestionIsSentOnceAndNotWhileTheProcessWaitsAlready) {
    mir_process& process = *current_process();
    int32_t row = 0, column = 0, rows = 0, columns = 0;
    // The process asks by calling again until the result is not 0. The first call sends the
    // request, the second finds it under way and sends nothing, and the call after the reply fills
    // in the outputs and returns 1.
    EXPECT_EQ(ds_window_size(0, 12, rows, columns), 0);
    EXPECT_EQ(ds_window_size(0, 12, rows, columns), 0);
    EXPECT_THAT(requests(link), ElementsAre("GetCWindow process=0 object=12 DsNtype=30"));
    reply(link, DsMessageType::GetCWindow, 12, {"DsNrows=25", "DsNcolumns=80"});
    EXPECT_EQ(ds_window_size(0, 12, rows, columns), 1);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 80);

    // A process already waiting for field input must not send another question, or the two replies
    // could be confused. The call returns 0 and leaves the link empty.
    process.cpu.flags |= kDsWaitField;
    EXPECT_EQ(ds_get_cursor(0, 12, row, column), 0);
    EXPECT_THAT(requests(link), IsEmpty()) << "the field input's reply comes first";
    process.cpu.flags &= ~(kDsWaitField | kDsRequestSent | kDsWaitDs);
    // The same holds for kDsWaitDs on its own, without the mark that a request was sent: the call
    // counts the process as waiting and sends nothing.
    process.cpu.flags |= kDsWaitDs;
    EXPECT_EQ(ds_window_size(0, 12, rows, columns), 0);
    EXPECT_THAT(requests(link), IsEmpty());
    // With both flags gone the process is free again, so the next question is really sent and can
    // be answered.
    process.cpu.flags &= ~(kDsRequestSent | kDsWaitDs);
    EXPECT_EQ(ds_get_cursor(0, 12, row, column), 0);
    reply(link, DsMessageType::GetCWindow, 12, {"DsNrow=2", "DsNcolumn=3"});
    EXPECT_EQ(ds_get_cursor(0, 12, row, column), 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);
    EXPECT_THAT(requests(link), ElementsAre("GetCWindow process=0 object=12 DsNtype=11"));
}

TEST_F(WindowRequests, AnObjectServersWindowAttributesComeByItsObjectType) {
    serve(kDsServerKx);
    const std::string common = "DsNbackground=7 DsNeventMask=9";
    // Each row gives an object type, the attributes asked for that type, the server's answer to
    // them, and the expected count and values. Type 4 is measured in x, y, width and height, type
    // 3 in rows and columns. Type 5, answered without its rows and columns, gives -1 and an empty
    // span.
    const struct {
        int32_t type;
        std::string asked, answer;
        int32_t count;
        std::vector<int32_t> values;
    } objects[] = {
        {4,
         "DsNx=0 DsNy=0 DsNwidth=0 DsNheight=0 DsNborderWidth=0",
         "DsNx=1 DsNy=2 DsNwidth=30 DsNheight=40 DsNborderWidth=3",
         8,
         {11, 1, 2, 30, 40, 3, 7, 9}},
        {3,
         "DsNrow=0 DsNcolumn=0 DsNrows=0 DsNcolumns=0",
         "DsNrow=5 DsNcolumn=6 DsNrows=20 DsNcolumns=70",
         8,
         {11, 6, 5, 70, 20, 0, 7, 9}},
        {5, "DsNrow=0 DsNcolumn=0 DsNrows=0 DsNcolumns=0", "", -1, {}},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.type);
        const std::string type = "DsNobjectType=" + std::to_string(object.type);
        // Two questions are needed, because the type decides which attributes to ask for. This
        // reply answers the first, so the call below goes straight on to the second and returns 0.
        reply(link, DsMessageType::GetObject, 12, {type});
        std::span<const int32_t> values;
        EXPECT_EQ(ds_get_window_attrs(0, 12, values), 0) << "the answer is awaited";
        std::vector<std::string> answer = {"DsNparent=11", type, "DsNbackground=7", "DsNeventMask=9"};
        std::istringstream more(object.answer);
        for (std::string attribute; more >> attribute;) answer.push_back(attribute);
        reply(link, DsMessageType::GetObject, 12, answer);
        EXPECT_EQ(ds_get_window_attrs(0, 12, values), object.count);
        // The values have one order whatever the type: parent, horizontal place, vertical place,
        // width, height, border, background, event mask. Type 3 therefore has its column 6 before
        // its row 5, and 0 for the border it was not asked about.
        EXPECT_EQ(std::vector<int32_t>(values.begin(), values.end()), object.values);
        EXPECT_THAT(requests(link), ElementsAre("GetObject process=0 object=12 DsNobjectType=0",
                                                "GetObject process=0 object=12 DsNparent=0 DsNobjectType=0 " +
                                                    object.asked + " DsNbackground=0 DsNeventMask=0"));
    }
}

TEST_F(WindowRequests, DrawingAndPrintingSendTheirAttributesInOrder) {
    ds_draw_box(5, 12, 1, 2, 30, 4, 0x100);
    ds_draw_code_feature(5, 12, 3, 0x200);
    // The literal is split because a hex escape takes in each hex digit that follows, so \x01b
    // would be read as one character. The length 3 is given explicitly.
    ds_print_data(5, 12,
                  std::string_view("a\x01"
                                   "b",
                                   3));
    // A count of zero sends nothing, which is why six calls leave five requests.
    ds_print_blank(5, 12, '.', 0);
    ds_print_blank(5, 12, ' ', 600);
    ds_print_string(5, 12, 4, 6, 0x300, "Name");
    const std::vector<std::string> sent = requests(link);
    ASSERT_EQ(sent.size(), 5U);
    EXPECT_EQ(sent[0],
              "DrawCPrim process=5 object=12 DsNtype=5 DsNx=1 DsNy=2 DsNwidth=30 DsNheight=4 DsNattribute=256");
    EXPECT_EQ(sent[1], "DrawCPrim process=5 object=12 DsNtype=20 DsNcodeFeature=3 DsNattribute=512");
    EXPECT_EQ(sent[2], "PrintPrimitive process=5 object=12 DsNdata=\"a\\x01b\"");
    EXPECT_EQ(sent[3], "PrintPrimitive process=5 object=12 DsNdata=\"" + std::string(600, ' ') + "\"");
    EXPECT_EQ(sent[4], "PrintString process=5 object=12 DsNx=4 DsNy=6 DsNattribute=768 DsNstring=\"Name\"");
}

TEST_F(WindowRequests, AFormattedPrintIsCutAndSaysSo) {
    EXPECT_EQ(ds_printf(5, 12, "%d:%s", 7, "x"), 3);
    const std::string long_text(6000, 'w');
    // A negative result tells the caller that the text was cut and how long it would have been,
    // 6000 here. The first 5119 characters are still sent.
    EXPECT_EQ(ds_printf(5, 12, "%s", long_text.c_str()), -6000);
    const std::vector<std::string> sent = requests(link);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0], "PrintPrimitive process=5 object=12 DsNdata=\"7:x\"");
    EXPECT_EQ(sent[1], "PrintPrimitive process=5 object=12 DsNdata=\"" + std::string(5119, 'w') + "\"");
}

TEST_F(WindowRequests, FormTextsArePrintedUpToTheEmptyRecord) {
    // A record is x, y, an attribute byte, a length byte and then the text. The first one gives x
    // 2, y 3 and "hi", and its attribute byte 1 is sent as 256. The four zero bytes end the list,
    // so the 7 bytes of the last record must remain unread. Lengths are given because the zero
    // bytes would otherwise end the strings early.
    const std::string records = std::string("\x02\x03\x01\x02hi", 6) + std::string("\x00\x00\x00\x00", 4) +
                                std::string("\x05\x05\x00\x03out", 7);
    ByteReader reader(records);
    EXPECT_TRUE(ds_print_string_gen(5, 12, reader));
    EXPECT_EQ(reader.remaining(), 7U);
    ByteReader skipped(records);
    EXPECT_TRUE(gen_read_record(skipped));
    EXPECT_EQ(skipped.remaining(), 7U) << "the skipper stops where the printer does";
    // The record announces 9 bytes of text but only 2 follow, so the skipper refuses it.
    ByteReader short_list(std::string_view("\x02\x03\x01\x09hi", 6));
    EXPECT_FALSE(gen_read_record(short_list));
    // The first record is whole and is printed before the second is found to be too short. That is
    // why "hi" is expected twice below although this call fails.
    ByteReader cut(std::string_view("\x02\x03\x01\x02hi\x04\x04\x00\x09short", 15));
    EXPECT_FALSE(ds_print_string_gen(5, 12, cut)) << "a list that ends early";
    EXPECT_THAT(requests(link), ElementsAre("PrintString process=5 object=12 DsNx=2 DsNy=3 DsNattribute=256 "
                                            "DsNstring=\"hi\"",
                                            "PrintString process=5 object=12 DsNx=2 DsNy=3 DsNattribute=256 "
                                            "DsNstring=\"hi\""));
}

TEST_F(WindowRequests, TheAuxiliaryPrinterAnswersItsOpening) {
    reply(link, DsMessageType::PrintAux, 12, {"DsNtype=4"});
    // The DsNtype of the reply is handed back as the result, while a refusal gives -1. In the
    // requests the same attribute is the operation: 1 opens, 2 prints and 3 closes.
    EXPECT_EQ(ds_aux_open(0, 12), 4);
    test::refuse(link, DsMessageType::PrintAux, 12);
    EXPECT_EQ(ds_aux_open(0, 12), -1);
    // Printing and closing are called with no reply queued, as neither asks a question.
    ds_aux_print(0, 12, "line", 4, 1);
    ds_aux_close(0, 12);
    EXPECT_THAT(requests(link),
                ElementsAre("PrintAux process=0 object=12 DsNtype=1", "PrintAux process=0 object=12 DsNtype=1",
                            "PrintAux process=0 object=12 DsNtype=2 DsNstring=\"line\" DsNsize=4 "
                            "DsNmode=1",
                            "PrintAux process=0 object=12 DsNtype=3"));
}

TEST_F(WindowRequests, ABarAndItsButtons) {
    const int32_t bar = ds_create_bar(5, 11, 2);
    // A button is addressed by the caller's own number under its bar and takes no object id. The 3
    // is sent both as the object and as DsNreturnValue, and later changes and the removal must
    // name the bar as parent to find the button.
    ds_create_bar_button(5, bar, 3, "Save", 1);
    ds_change_bar_item_attr(5, bar, 3, 0);
    ds_change_bar_attr(5, bar, 4);
    ds_destroy_bar_item(5, bar, 3);
    ds_destroy_bar(5, bar);
    const std::string id = std::to_string(bar);
    EXPECT_THAT(
        requests(link),
        ElementsAre("CreateObject process=5 object=" + id + " DsNobjectType=25 DsNparent=11 DsNattribute=2",
                    "CreateSubObject process=5 object=3 DsNparent=" + id +
                        " DsNobjectType=26 DsNname=\"Save\" DsNattribute=1 DsNreturnValue=3",
                    "ChangeSubObject process=5 object=3 DsNparent=" + id + " DsNattribute=0",
                    "ChangeObject process=5 object=" + id + " DsNattribute=4",
                    "DestroySubObject process=5 object=3 DsNparent=" + id, "DestroyObject process=5 object=" + id));
}

}  // namespace
}  // namespace tarv
