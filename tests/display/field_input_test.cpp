/*
 * Plays a user at an input field: the tests queue keys, clicks and buttons for the current
 * process, run the field, and check the code, text and key it returns and the requests sent to the
 * client. edit() drives ds_input_start() until the field ends or the events run out. A field that
 * waits is continued by the next edit(), unless abandon() breaks that tie. Some tests let the
 * client do the editing and answer for it with test::reply(). Startup data, debug flags and the
 * current process are reached through global functions, so changes to them must be undone or
 * reset.
 */
#include <gmock/gmock.h>

#include "display/field_input.h"
#include "display/link_fixture.h"
#include "display/startup.h"
#include "display/waits.h"
#include "display/window_requests.h"
#include "vm/debug_flags.h"
#include "vm/events/event_queues.h"
#include "vm/ports.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using testing::HasSubstr;

constexpr int32_t kWindow = 12;

class FieldInput : public testing::Test {
protected:
    FieldInput() {
        // The startup record is not part of the fixture, so it is emptied first; server_values or
        // server_flags set by one test would otherwise steer the next.
        ds_startup() = {};
        ds_startup().server_type = kDsServerKa;
        ds_startup().status = DsLinkStatus::kUp;
    }

    // Queues one key press for each code, in order, with the window in word 0 and the code in word
    // 1. Nothing reads them until the field is run.
    static void keys(std::initializer_list<int32_t> codes) {
        for (const int32_t code : codes) {
            ds_post_event({.kind = DsNkeyPress, .receiver = current_process()->pid, .data = {kWindow, code}});
        }
    }

    static void text(std::string_view typed) {
        for (const char c : typed) keys({static_cast<unsigned char>(c)});
    }

    /// Leaves a field that waits, so that the next one starts afresh.
    static void abandon() { current_process()->cpu.flags &= ~(kDsWaitDs | kDsWaitEvent); }

    /// Runs the field until it ends, or no key is left: the final code, 3 when it waits.
    int32_t edit(std::string_view options, std::string_view old_input, int32_t minimum = 0, int32_t maximum = 10,
                 int32_t max_bytes = 10) {
        int32_t code = 0;
        // The same arguments are passed at each step. kDsInputGoOn asks for another call;
        // kDsInputWait ends the loop only when no event is left, since a refused Enter also waits
        // while later keys are still queued.
        do {
            code = ds_input_start(kWindow, 2, 3, result, old_input, minimum, maximum, max_bytes, options, &key);
        } while (code == kDsInputGoOn || (code == kDsInputWait && pending_events(*current_process()) > 0));
        // An ended field must not leave the wait flags behind, or the next edit() would be taken
        // for its continuation. After kDsInputWait they stay set for just that continuation.
        if (code != kDsInputWait) current_process()->cpu.flags &= ~(kDsWaitDs | kDsWaitEvent);
        return code;
    }

    ds_input_context& context() { return ds_input_context_of(*current_process()); }

    test::DispatchedLink link;
    std::string result;
    int32_t key = -1;
};

TEST_F(FieldInput, OptionLettersMatchInEitherCaseAndTheirWordsInUpperCaseOnly) {
    ds_input_context upper;
    ds_input_parse_options(upper, "FILL'_'LEN'4'LIB'8'T'ab'V'x'L'q'");
    EXPECT_EQ(upper.fill, U'_');
    EXPECT_EQ(upper.field_size, 4);
    EXPECT_EQ(upper.max_bytes, 8);
    EXPECT_EQ(upper.allowed, U"ab");
    EXPECT_EQ(upper.refused, U"x");
    // The quoted q is joined by the full stop, which ends a field by default and which the option
    // F takes away.
    EXPECT_EQ(upper.leave, U"q.");

    ds_input_context lower;
    ds_input_parse_options(lower, "fill'_'");
    EXPECT_TRUE(lower.has(kInputNoPointLeave));
    EXPECT_EQ(lower.leave, U"_") << "the letter l takes the quoted text, without the full stop of F";

    ds_input_context numbers;
    ds_input_parse_options(numbers, "+BIDI MB N E T'12'");
    EXPECT_FALSE(numbers.has(kInputMultibyte | kInputRtlField | kInputRtlKeyboard));
    EXPECT_TRUE(numbers.has(kInputInteger));
    // E comes before T'12' in the options, yet its letters e and E stand after 12 in the allowed
    // set.
    EXPECT_EQ(numbers.allowed, U"12eE");
    EXPECT_EQ(numbers.leave, U".");

    ds_input_context quoted;
    ds_input_parse_options(quoted, R"(T'a\'b'U)");
    EXPECT_EQ(quoted.allowed, U"a'b");
    EXPECT_TRUE(quoted.has(kInputUpperCase));
}

TEST_F(FieldInput, OldOptionsAreIgnoredWithAWarning) {
    ds_input_context context;
    ds_input_parse_options(context, "DFORMAT MIN MAX FORMAT D");
    EXPECT_EQ(context.flags, 0U);
    std::string told;
    for (const std::string& request : test::requests(link)) told += request + "\n";
    for (const char* name : {"DFORMAT", "MIN", "MAX", "FORMAT", "D"}) {
        // The text before the name and the line end after it make the match exact: without them D
        // and FORMAT would be found in the warning for DFORMAT.
        EXPECT_THAT(told,
                    HasSubstr(std::string("DsNtype=2 DsNstring=\"Warning: old option ignored: ") + name + "\\x0A"));
    }
}

TEST_F(FieldInput, TheFirstKeyReplacesTheOldInputUnlessItIsKept) {
    text("x\r");
    EXPECT_EQ(edit("", "abc"), kDsInputFinished);
    EXPECT_EQ(result, "x");
    EXPECT_EQ(key, 0);
    text("x\r");
    EXPECT_EQ(edit("C", "abc"), kDsInputFinished);
    EXPECT_EQ(result, "xbc");
}

TEST_F(FieldInput, EditingKeysMoveInsertAndDelete) {
    // Left at the start beeps, up beeps too; home, insert mode, end and delete.
    keys({'a', 'b', 'c', 514, 514, 127, 516, 8, 513, 554, 'z', 517, 127, 13});
    // The whole sequence is queued beforehand, so one final text has to account for all the keys.
    // In insert mode z goes in front of the a instead of over it, and the last delete takes the
    // character at the end.
    EXPECT_EQ(edit("", ""), kDsInputFinished);
    EXPECT_EQ(result, "za");
    keys({127, 127, 127, 127, 13});
    EXPECT_EQ(edit("", "old"), kDsInputFinished);
    EXPECT_EQ(result, "old") << "delete in an empty field brings the old input back";
    keys({'a', 'b', 'c', 516, 12, 9, 13});
    EXPECT_EQ(edit("", ""), kDsInputFinished);
    EXPECT_EQ(result, "a");
}

TEST_F(FieldInput, FieldsWithoutLimitsAre132BlankColumns) {
    ds_input_context context;
    ds_input_init(context, kWindow, 0, 0, "", 0, 0, 0, "");
    EXPECT_EQ(context.fill, U' ');
    EXPECT_EQ(context.max_length, 132);
    EXPECT_EQ(context.max_bytes, 132);
    EXPECT_EQ(context.field_size, 132);
}

TEST_F(FieldInput, TheTruncationMarkerIsTheGhostEndOfTheLastFieldInputSetUp) {
    ds_input_context context;
    ds_input_init(context, kWindow, 0, 0, "", 0, 5, 5, "");
    EXPECT_EQ(context.ghost_end, 187u);
    EXPECT_EQ(ds_input_truncation_marker(), context.ghost_end);
}

TEST_F(FieldInput, TheRulesOfFinishingDecide) {
    // Each row is typed with an Enter behind it and must be accepted. S shows the placing: six
    // columns less two characters leave four blanks, two on each side. Y and E also turn the
    // letter into upper case. A field_size of 0 means that the size is not checked.
    const struct {
        std::string_view options;
        std::string_view typed;
        std::string_view result;
        int32_t field_size;
    } accepted[] = {
        {"G", "12.5", "12.5", 0},
        {"N", "-", "-", 0},
        {"Y", "n", "N", 0},
        {">LEN'6'", "ab", "    ab", 6},
        {"<LEN'6'", " ab", "ab    ", 6},
        {"SLEN'6'", "ab", "  ab  ", 6},
        {"E", "e", "E", 0},
        {"N", ",", ",", 0},
    };
    for (const auto& [options, typed, expected, size] : accepted) {
        text(typed);
        text("\r");
        EXPECT_EQ(edit(options, ""), kDsInputFinished) << options;
        EXPECT_EQ(result, expected) << options;
        if (size != 0) {
            EXPECT_EQ(context().field_size, size);
        }
    }
}

TEST_F(FieldInput, ARefusedTextLeavesTheFieldOpenWithTheCursorOnTheFault) {
    text("12.5\r");
    EXPECT_EQ(edit("N", ""), kDsInputWait);
    EXPECT_EQ(context().cursor, 2U);
    EXPECT_EQ(context().text, U"12.5");
    // This Enter is handled first and refused again, as the text is unchanged. edit() goes on
    // because keys are still queued, and the two deletes from the end then leave 12.
    text("\r");
    keys({517, 127, 127, 13});
    EXPECT_EQ(edit("N", ""), kDsInputFinished);
    EXPECT_EQ(result, "12");

    text("1a\r");
    EXPECT_EQ(edit("G", ""), kDsInputWait);
    EXPECT_EQ(context().cursor, 1U) << "Digit expected";
    keys({517, 127, 13});
    EXPECT_EQ(edit("G", ""), kDsInputFinished);

    text("x\r");
    EXPECT_EQ(edit("Y", ""), kDsInputWait);
    keys({127, 'y', 13});
    EXPECT_EQ(edit("Y", ""), kDsInputFinished);
    EXPECT_EQ(result, "Y");

    keys({13});
    EXPECT_EQ(edit("B", ""), kDsInputWait) << "input required";
    // The field with B is still waiting; without this the next edit() would go on with it instead
    // of starting one with a minimum of 3.
    abandon();
    text("ab\r");
    EXPECT_EQ(edit("", "", 3), kDsInputWait) << "too short";
}

TEST_F(FieldInput, AFunctionKeyOrALeaveCharacterEndsTheField) {
    text("ab");
    keys({600});
    EXPECT_EQ(edit("", ""), kDsInputFinished);
    EXPECT_EQ(key, 600);
    // When a function key ends the field, the result is one character, the low byte of the key's
    // code, and ab is lost: 600 & 0xFF is 88, an X.
    EXPECT_EQ(result, std::string(1, static_cast<char>(600 & 0xFF)));
    text(".");
    EXPECT_EQ(edit("", ""), kDsInputFinished);
    EXPECT_EQ(key, '.');
    text("q");
    EXPECT_EQ(edit("FL'q'", ""), kDsInputFinished);
    EXPECT_EQ(key, 'q');
}

TEST_F(FieldInput, ALeaveKeyThatIsNoInputEndsTheFieldAtOnce) {
    // Escape and control-D leave the field from its start, as a form's options ask, though neither is ever typed in.
    for (const int32_t leave : {27, 4, 557}) {
        SCOPED_TRACE(leave);
        keys({leave});
        EXPECT_EQ(edit("L'\x1B\x04'", "old"), kDsInputFinished);
        EXPECT_EQ(key, leave == 557 ? 4 : leave);
        EXPECT_EQ(result, std::string(1, static_cast<char>(key)));
    }
    keys({27});
    EXPECT_EQ(edit("", "old"), kDsInputWait) << "not a leave key: refused, and the field goes on";
    EXPECT_EQ(context().result_key, 0);
    abandon();
}

TEST_F(FieldInput, ARefusedClickAwayLeavesTheFieldToBeEditedOn) {
    text("1a");
    // The words after the window are column and row. Row 9 is off the field, which lies on the
    // client's row 3. A click away tries to finish the field, so N checks 1a and refuses it.
    ds_post_event({.kind = DsNbuttonPress, .receiver = current_process()->pid, .data = {kWindow, 5, 9}});
    EXPECT_EQ(edit("N", ""), kDsInputWait) << "Digit expected";
    keys({517, 127, 13});
    EXPECT_EQ(edit("N", ""), kDsInputFinished);
    EXPECT_EQ(result, "1") << "the text, not the Enter of the click";
    EXPECT_EQ(key, 0);

    text("12");
    ds_post_event({.kind = DsNbuttonPress, .receiver = current_process()->pid, .data = {kWindow, 5, 9}});
    EXPECT_EQ(edit("N", "old"), kDsInputClickedAway) << "an accepted click ends the field";
}

TEST_F(FieldInput, AClickOnTheFieldPlacesTheCursorOnTheClickedCharacter) {
    // The field is at line 2, column 3: the client counts from 1, so its row is 3 and its columns 4 to 13.
    ds_post_event({.kind = DsNbuttonPress, .receiver = current_process()->pid, .data = {kWindow, 6, 3}});
    EXPECT_EQ(edit("", "abcdef"), kDsInputWait);
    // Column 6 less the field's first column 4 gives index 2, the c.
    EXPECT_EQ(context().cursor, 2U);
    ds_post_event({.kind = DsNbuttonPress, .receiver = current_process()->pid, .data = {kWindow, 12, 3}});
    // This goes on with the waiting field, so abcdef is not loaded anew. Column 12 would be index
    // 8, past the six characters, and the cursor stops at 6.
    EXPECT_EQ(edit("", "abcdef"), kDsInputWait);
    EXPECT_EQ(context().cursor, 6U) << "beyond the text: at its end";
    ds_post_event({.kind = DsNbuttonPress, .receiver = current_process()->pid, .data = {kWindow, 5, 3}});
    text("X\r");
    EXPECT_EQ(edit("", "abcdef"), kDsInputFinished);
    EXPECT_EQ(result, "aXcdef") << "the field went on: the key overwrote the clicked character";
}

TEST_F(FieldInput, ANoEchoFieldDrawsNothingAndStillReturnsItsText) {
    text("secret\r");
    EXPECT_EQ(edit("P", ""), kDsInputFinished);
    EXPECT_EQ(result, "secret");
    for (const std::string& request : test::requests(link)) EXPECT_THAT(request, testing::Not(HasSubstr("Print")));
}

TEST_F(FieldInput, ADebuggedProcessEndsItsInputOnTheDebuggersKeysAndButtons) {
    test::ActiveDebugger debugger;
    // The debugger lives on this test's stack while the process holds its address, so the pointer
    // has to be cleared before the test returns.
    current_process()->debugger = &debugger;
    keys({kDsInterruptKey});
    EXPECT_EQ(edit("", ""), kDsInputInterrupted);
    EXPECT_EQ(debugger.resets, 1);
    for (const auto& [button, expected] : {std::pair{15, kDsDebuggerSplitUpKey},
                                           {16, kDsDebuggerSplitDownKey},
                                           {14, kDsDebuggerCloseKey},
                                           {6, kDsDebuggerCloseKey}}) {
        ds_post_event({.kind = DsNbuttonSelect, .receiver = current_process()->pid, .data = {kWindow, button}});
        EXPECT_EQ(edit("", ""), kDsInputSelected) << button;
        EXPECT_EQ(key, expected) << button;
    }
    current_process()->debugger = nullptr;
}

TEST_F(FieldInput, TheInterruptKeyOfLineInputStopsInTheDebuggerAndLeavesTheResultAlone) {
    test::ActiveDebugger debugger;
    current_process()->debugger = &debugger;
    // The window's cursor position has to be ready as an answer, since ds_input_line() is given no
    // row or column for the field.
    test::reply(link, DsMessageType::GetCWindow, kWindow, {"DsNrow=4", "DsNcolumn=7"});
    text("ab");
    keys({kDsInterruptKey});
    std::string line = "kept";
    EXPECT_EQ(ds_input_line(line, "", 10, 10, "", kWindow), kDsInterruptKey);
    EXPECT_EQ(line, "kept") << "no 'X' for the key";
    EXPECT_EQ(debugger.resets, 1);
    current_process()->debugger = nullptr;
}

TEST_F(FieldInput, LineInputGoesOnAfterAnAcceptedClickAwayAndEndsAtTheNextKeyWithTheClicksEnter) {
    test::reply(link, DsMessageType::GetCWindow, kWindow, {"DsNrow=4", "DsNcolumn=7"});
    text("ab");
    ds_post_event({.kind = DsNbuttonPress, .receiver = current_process()->pid, .data = {kWindow, 5, 9}});
    text("c\r");
    std::string line;
    // edit() would return kDsInputClickedAway at the click; line input reads on and returns the 13
    // of Enter. The text abc does not come back, because a set result key makes the result that
    // one character.
    EXPECT_EQ(ds_input_line(line, "", 10, 10, "", kWindow), 13);
    EXPECT_EQ(line, "\r") << "the click set the result key, and nothing clears it while the line waits";
}

TEST_F(FieldInput, APlacedFieldSkipsTheLeadingBlanksOfItsOldInputBeforeCuttingItToItsBytes) {
    for (const char* options : {">", "<", "S"}) {
        ds_input_context context;
        ds_input_init(context, kWindow, 0, 0, "   abcdef", 0, 6, 6, options);
        // Blanks go first, then bytes are counted: without the three blanks, six bytes hold
        // abcdef. Cutting first would keep three blanks and abc, as the unplaced field below does.
        EXPECT_EQ(context.old_input, U"abcdef") << options;
        EXPECT_EQ(context.text, U"abcdef") << options;
    }
    ds_input_context plain;
    ds_input_init(plain, kWindow, 0, 0, "   abcdef", 0, 6, 6, "");
    EXPECT_EQ(plain.old_input, U"   abc") << "an unplaced field keeps its blanks";
}

TEST_F(FieldInput, TheTraceOfAFieldNamesTheDebuggersGroupWhileTheProcessTakesItsEvents) {
    test::ActiveDebugger debugger;
    debugger.group = 7;
    mir_process& process = *current_process();
    process.debugger = &debugger;
    process.cpu.flags |= CPU_GROUP_FROM_DEBUGGER;
    // Data tracing is switched on for the set-up alone. std::exchange hands back the old flags,
    // which are restored below so that later tests do not trace too.
    const uint32_t flags = std::exchange(debug_flags(), debug_flags() | dbg::kData);
    ds_input_context context;
    ds_input_init(context, kWindow, 0, 0, "", 0, 5, 5, "");
    debug_flags() = flags;
    process.cpu.flags &= ~CPU_GROUP_FROM_DEBUGGER;
    process.debugger = nullptr;
    EXPECT_EQ(context.group, 7);
    EXPECT_THAT(link.reports(), HasSubstr(", gid 7, wid 12,"));
}

TEST_F(FieldInput, AFullFieldThatReturnsWhenFullEndsWithoutAnotherKey) {
    text("abcd");
    // Four characters fill the four bytes, and R ends the field there: no Enter is queued, so
    // without R the field would wait.
    EXPECT_EQ(edit("R", "", 0, 4, 4), kDsInputFinished);
    EXPECT_EQ(result, "abcd");
}

TEST_F(FieldInput, DisplayOnlyReturnsTheOldInputAtOnce) {
    EXPECT_EQ(edit("X", "shown"), kDsInputFinished);
    EXPECT_EQ(result, "shown");
}

TEST_F(FieldInput, RefusedCharactersAreNotEntered) {
    text("axb\r");
    EXPECT_EQ(edit("V'x'", ""), kDsInputFinished);
    EXPECT_EQ(result, "ab");
    text("abz\r");
    EXPECT_EQ(edit("T'ab'", ""), kDsInputFinished);
    EXPECT_EQ(result, "ab");
    // a and b fill the two bytes; the cursor stays on the last position, where c replaces b.
    text("abc\r");
    EXPECT_EQ(edit("", "", 0, 2, 2), kDsInputFinished);
    EXPECT_EQ(result, "ac") << "no more than the field's bytes: the last position takes the next character";
}

TEST_F(FieldInput, TheVisiblePartFollowsTheCursor) {
    ds_input_context context;
    ds_input_init(context, kWindow, 0, 0, "abcdefghijkl", 0, 20, 20, "LEN'5'");
    context.cursor = context.text.size();
    ds_input_window(context);
    // Cursor 12 stands behind the twelve characters. A start at 8 shows i to l in four columns and
    // leaves the fifth for the cursor: 12 - 8 = 4.
    EXPECT_EQ(context.display_start, 8U);
    EXPECT_EQ(context.shown, 4);
    EXPECT_EQ(context.cursor_offset, 4);
    context.display_start = context.cursor = 0;
    ds_input_window(context);
    EXPECT_EQ(context.shown, 5);
    EXPECT_EQ(context.ghost, DsGhost::kNone);
}

TEST_F(FieldInput, ADoubleWidthCharacterAcrossTheRightEdgeIsShownAsTheEndMarker) {
    ds_input_context context;
    ds_input_init(context, kWindow, 0, 0, "abcd\x9B\xC1\xA1\xA1", 0, 10, 20, "MB LEN'5'");
    // abcd fills four of the five columns and the last character, four bytes long, needs two. It
    // cannot be shown in part, so the marker 0xBB takes the fifth column.
    EXPECT_EQ(context.ghost, DsGhost::kAtEnd);
    EXPECT_EQ(context.shown, 5);
    EXPECT_EQ(context.columns_used, 5);
    EXPECT_THAT(test::requests(link), testing::Contains("PrintPrimitive process=0 object=12 DsNdata=\"abcd\xBB\""));
    context.cursor = context.text.size();
    ds_input_window(context);
    // From index 2 the visible part is c, d and the wide character, 1 + 1 + 2 = 4 columns, and the
    // cursor gets the fifth.
    EXPECT_EQ(context.display_start, 2U);
    EXPECT_EQ(context.ghost, DsGhost::kNone);
    EXPECT_EQ(context.cursor_offset, 4);
}

TEST_F(FieldInput, TheClientEditsTheFieldAndItsTextIsCutToTheFieldsBytes) {
    // A 1 in this slot hands the editing to the client: ds_input_start() then sends a FieldInput
    // request and waits for its answer.
    ds_startup().server_values[7] = 1;
    keys({'a', 'b'});
    EXPECT_EQ(edit("", "old", 0, 4, 4), kDsInputWait);
    EXPECT_EQ(current_process()->cpu.flags & (kDsWaitField | kDsWaitDs), kDsWaitField | kDsWaitDs);
    EXPECT_THAT(test::requests(link),
                testing::ElementsAre("FieldInput process=0 object=12 DsNrow=2 DsNcolumn=3 "
                                     "DsNdata=\"\\x00\\x00\\x00a\\x00\\x00\\x00b\" DsNoinp=\"old\" DsNminl=0 DsNmaxl=4 "
                                     "DsNmaxbytes=4 DsNoptions=\"\""));
    test::reply(link, DsMessageType::FieldInput, kWindow, {"DsNoinp=\"longer\"", "DsNreturnValue=27"});
    EXPECT_EQ(edit("", "old", 0, 4, 4), kDsInputClientDone);
    EXPECT_EQ(result, "long");
    EXPECT_EQ(key, 27);
    EXPECT_EQ(current_process()->cpu.flags & (kDsWaitField | kDsWaitDs), 0U);
    EXPECT_THAT(test::requests(link), testing::IsEmpty()) << "the answer is not asked for twice";
}

TEST_F(FieldInput, TheClientsTextIsCutToTheBytesThatTheFieldTakesByItsLimitsAndOptions) {
    ds_startup().server_values[7] = 1;
    const std::string longer(140, 'x');
    const struct {
        int32_t maximum, max_bytes;
        std::string_view options;
        size_t kept;
    } fields[] = {
        {0, 0, "", 132},           // a field without limits is 132 bytes wide
        {10, 10, "LIB'3'", 3},     // LIB sets the field's bytes
        {0, 0, "D LIB'6'", 6},     // an old option before it
        {0, 0, "lib'5'", 132},     // the letter l with the leave character 5
        {0, 0, "T'LIB'7''", 132},  // a quoted text is no option
    };
    std::string sent;
    for (const auto& [maximum, max_bytes, options, kept] : fields) {
        SCOPED_TRACE(options);
        // Each field needs two calls: this one sends the request and waits, and the one after the
        // reply takes the client's text.
        EXPECT_EQ(edit(options, "", 0, maximum, max_bytes), kDsInputWait);
        for (const std::string& request : test::requests(link)) sent += request + "\n";
        test::reply(link, DsMessageType::FieldInput, kWindow, {"DsNoinp=\"" + longer + "\"", "DsNreturnValue=0"});
        EXPECT_EQ(edit(options, "", 0, maximum, max_bytes), kDsInputClientDone);
        EXPECT_EQ(result.size(), kept);
        for (const std::string& request : test::requests(link)) sent += request + "\n";
    }
    EXPECT_THAT(sent, testing::Not(HasSubstr("old option"))) << "the client reads the options itself";
}

TEST_F(FieldInput, TheKeysTypedAheadAreCollectedUpTo255AndTheRestStaysQueued) {
    // 256 keys are one more than is collected, 255 * 4 = 1020 bytes; the last key must stay in the
    // queue, ahead of the resize.
    for (int32_t i = 0; i < 256; ++i) keys({'a' + i % 26});
    ds_post_event({.kind = DsNresizeWindow, .receiver = current_process()->pid, .data = {kWindow}});
    const std::string collected = ds_collect_typeahead();
    EXPECT_EQ(collected.size(), 255U * 4);
    EXPECT_EQ(collected.substr(0, 8), std::string("\0\0\0a\0\0\0b", 8));
    EXPECT_EQ(pending_events(*current_process()), 2) << "the 256th key and the resize";
}

TEST_F(FieldInput, AReverseOrUnderlineFillMarksTheTextAndItsFillButNotTheBlanksBeyondTheBytes) {
    for (const auto& [fill, attribute] : {std::pair{"r", 1024}, {"u", 2048}}) {
        SCOPED_TRACE(fill);
        ds_input_context context;
        // Ten columns, four bytes: "ab", two fill blanks, and six plain blanks.
        ds_input_init(context, kWindow, 0, 0, "ab", 0, 10, 4, std::string("FILL'") + fill + "'");
        std::vector<std::string> drawn;
        // Only printing and attribute requests are kept, as their order is the point: attribute,
        // text with its fill, attribute again, then the blanks. The second attribute request has
        // to come before the blanks, or they would be marked too.
        for (const std::string& request : test::requests(link)) {
            if (request.starts_with("PrintPrimitive") || request.find("DsNattribute") != std::string::npos)
                drawn.push_back(request);
        }
        ASSERT_EQ(drawn.size(), 4U) << testing::PrintToString(drawn);
        EXPECT_THAT(drawn[0], HasSubstr(std::to_string(attribute)));
        EXPECT_EQ(drawn[1], "PrintPrimitive process=0 object=12 DsNdata=\"ab  \"");
        EXPECT_THAT(drawn[2], HasSubstr(std::to_string(attribute)));
        EXPECT_EQ(drawn[3], "PrintPrimitive process=0 object=12 DsNdata=\"      \"");
    }
}

TEST_F(FieldInput, TheKeysTypedAheadComeFromTheGroupQueueAndLeaveTheProcesssOwnEvents) {
    // The runtime's initial process is in no process table: its own event is put where the link would put it.
    current_process()->events.push_back({.kind = DsNbucketMessage, .receiver = current_process()->pid});
    text("ab");
    EXPECT_EQ(ds_collect_typeahead(), std::string("\0\0\0a\0\0\0b", 8));
    const std::optional<DsEvent> kept = next_event(*current_process());
    ASSERT_TRUE(kept.has_value()) << "the bucket message was dropped";
    EXPECT_EQ(kept->kind, DsNbucketMessage);
}

TEST_F(FieldInput, OnlyANumbersMinusCountsAgainstItsMinimum) {
    text("-ab\r");
    EXPECT_EQ(edit("", "", 3), kDsInputFinished) << "three characters are enough for a text";
    EXPECT_EQ(result, "-ab");
    text("-12\r");
    // Without its sign -12 has two digits, fewer than the three required, though the text is as
    // long as -ab.
    EXPECT_EQ(edit("N", "", 3), kDsInputWait) << "a number's sign is not a digit";
    abandon();
}

TEST_F(FieldInput, FieldObjectsComeAndGoWithTheField) {
    ds_startup().server_flags = kDsFieldObjects;
    text("a\r");
    EXPECT_EQ(edit("", ""), kDsInputFinished);
    const std::vector<std::string> sent = test::requests(link);
    // The object is one row of 10 columns, the default maximum of edit(), and sits where edit()
    // places the field, at row 2 and column 3.
    EXPECT_THAT(sent, testing::Contains("CreateSubObject process=0 object=0 DsNparent=12 DsNrow=2 DsNcolumn=3 "
                                        "DsNrows=1 DsNcolumns=10"));
    EXPECT_THAT(sent, testing::Contains("DestroySubObject process=0 object=0 DsNparent=12"));
    EXPECT_THAT(sent, testing::Contains("ChangeObject process=0 object=12 DsNsetState=7"));
}

}  // namespace
}  // namespace tarv
