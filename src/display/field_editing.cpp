/*
 * Runs the editing of one input field: it waits for events, turns keys into changes of the text
 * and draws the part that fits the field. ds_input_key does one step, taking a key through
 * ds_input_next_key and ds_input_wait_event, applying it as an editing key or a typed character,
 * then calling ds_input_window and ds_input_redraw. The steps share the ds_input_context, in which
 * cursor and display_start are character indexes into the text, while field_size, widths and
 * cursor_offset count screen columns. A change of the text sets kInputChanged, which tells
 * ds_input_window to rebuild the widths. It must therefore run before a redraw, which relies on
 * the visible range, ghost and cursor offset it works out.
 */
#include <algorithm>
#include <numeric>

#include "display/codec.h"
#include "display/displays.h"
#include "display/drawing_requests.h"
#include "display/field_input.h"
#include "display/window_requests.h"
#include "text/case.h"
#include "text/direction.h"
#include "text/locale.h"
#include "text/wide_string.h"
#include "text/width.h"
#include "util/strings.h"
#include "vm/events/event_queues.h"
#include "vm/messages.h"
#include "vm/ports.h"
#include "vm/process/process.h"
#include "vm/settings.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

// The client's key codes.
enum Key : int32_t {
    kBackspace = 8,
    kClearToEnd = 9,
    kNewline = 10,
    kUpKey = 11,
    kRight = 12,
    kEnter = 13,
    kClearAll = 24,
    kToggleInsert = 25,
    kDelete = 127,
    // The four arrow codes reach the editing as the control codes above, after translated_key has
    // mapped them.
    kClientDown = 512,
    kClientUp = 513,
    kClientLeft = 514,
    kClientRight = 515,
    kHome = 516,
    kEnd = 517,
    kClientInsert = 554,
    kClientBacktab = 556,
    kClientCancel = 557,
    kKeyboardDirection = 810,
    kBidiNothing = 811,
    kFieldDirection = 812,
};

constexpr int32_t kAlternateState = 0x1000;  // of a key press's state word
constexpr int32_t kReverseAttribute = 1024;
constexpr int32_t kUnderlineAttribute = 2048;

bool tss_character(int32_t key) {
    // Shifted as unsigned, because such a key is negative as a signed word and the shift would
    // then fill the top with ones.
    return static_cast<uint32_t>(key) >> 24 == kTssLeadByte;
}

int32_t bytes_of(tss_char c) {
    return c >> 24 == kTssLeadByte ? static_cast<int32_t>(kTssMultibyteSize) : 1;
}

int32_t width_of(tss_char c) {
    // A character for which the width function gives 0 or less still counts as one column, so each
    // character of the text has a cell the cursor can stand on.
    return std::clamp(TSSwc_width(c), 1, 2);
}

int32_t text_bytes(std::u32string_view text) {
    return static_cast<int32_t>(TSSwcs_mbsize(text));
}

int32_t text_columns(std::u32string_view text) {
    int32_t columns = 0;
    for (const tss_char c : text) columns += width_of(c);
    return columns;
}

// kDelete passes through the range from 32 to 255. kUpKey and the codes 21 and 4 from
// translated_key are not accepted here, so ds_input_next_key lets them through only as leave
// characters and beeps otherwise.
bool accepted_control(int32_t key) {
    static constexpr int32_t kControls[] = {8, 9, 10, 12, 13, 24, 25};
    return (key >= 32 && key <= 255) || std::ranges::find(kControls, key) != std::end(kControls);
}

// The codes of 256 and above that edited handles. A code missing here ends the field in
// ds_input_next_key before edited sees it, so a new editing key has to be added in both places.
bool editing_key(int32_t key) {
    static constexpr int32_t kKeys[] = {kHome, kEnd, kClientInsert, kKeyboardDirection, kBidiNothing, kFieldDirection};
    return std::ranges::find(kKeys, key) != std::end(kKeys);
}

bool bidi_field(const ds_input_context& context) {
    return TSSlocale_is_bidi() && context.has(kInputAutoDirection);
}

tss_char converted_case(tss_char c, LetterCase target) {
    if (c < 256) return target == LetterCase::kUpper ? TSSwc_toupper(c) : TSSwc_tolower(c);
    // Larger characters take the way through multibyte text. A result that is not exactly one
    // character is dropped in favour of the original, so that the conversion never changes the
    // number of characters.
    const std::u32string converted = TSSmbs2wcs(with_case(TSSwcs2mbs(std::u32string(1, c)), target));
    return converted.size() == 1 ? converted[0] : c;
}

/// The key of a key press as the editing knows it.
int32_t translated_key(const ds_input_context& context, int32_t key, int32_t state) {
    const bool rtl = context.has(kInputRtlField);
    switch (key) {
        case kClientDown: return kNewline;
        case kClientUp: return kUpKey;
        // In a right-to-left field the text runs to the left, so the left arrow moves forward in
        // the text and the right arrow moves back.
        case kClientLeft: return rtl ? kRight : kBackspace;
        case kClientRight: return rtl ? kBackspace : kRight;
        case kHome: return state & kAlternateState ? kBidiNothing : key;
        case kClientInsert: return state & kAlternateState ? kKeyboardDirection : key;
        case kClientBacktab: return 21;
        case kClientCancel: return 4;
        default: return key;
    }
}

void beep(const ds_input_context& context) {
    ds_beep(context.pid, context.window);
}

void set_keyboard(ds_input_context& context) {
    ds_set_keyboard_language(context.pid, context.keyboard_window, context.rtl_keyboard ? 1 : 0);
}

// On a character, that one goes and the cursor stays: "abc" at 1 becomes "ac". Past the end the
// last one goes and the cursor follows: "abc" at 3 becomes "ab" with the cursor at 2. In an empty
// field the old input comes back.
void delete_key(ds_input_context& context) {
    std::u32string& text = context.text;
    if (context.cursor >= text.size()) {
        if (text.empty()) {
            ds_input_copy_old(context);
        } else {
            text.pop_back();
            context.cursor = text.size();
        }
    } else {
        text.erase(context.cursor, 1);
    }
    context.flags |= kInputChanged;
}

/// An editing key; false for one that is not.
bool edited(ds_input_context& context, int32_t key, bool& redraw) {
    switch (key) {
        case kHome: context.display_start = context.cursor = 0; return true;
        case kEnd: context.cursor = std::min(context.text.size(), context.field_end); return true;
        // Moves the cursor back without removing anything; removing is left to kDelete.
        case kBackspace:
            if (context.cursor == 0) {
                beep(context);
            } else {
                --context.cursor;
            }
            return true;
        case kRight:
            // The cursor may stand one place behind the last character, where the next one is
            // appended, but not beyond field_end.
            if (context.cursor >= context.text.size() || context.cursor >= context.field_end) {
                beep(context);
            } else {
                ++context.cursor;
            }
            return true;
        // Clearing everything is clearing to the end from position 0, hence the fall into the next
        // case.
        case kClearAll: context.display_start = context.cursor = 0; [[fallthrough]];
        case kClearToEnd:
            // Without the minimum, a cursor beyond the text would make resize lengthen it with
            // zero characters.
            context.text.resize(std::min(context.cursor, context.text.size()));
            context.flags |= kInputChanged;
            return true;
        case kToggleInsert:
        case kClientInsert:
            context.flags ^= kInputInsert;
            ds_set_input_mode(context.pid, context.window,
                              context.has(kInputInsert) ? DsInputMode::kInsert : DsInputMode::kOverwrite);
            // The text and its place are unchanged, so there is nothing to draw again.
            redraw = false;
            return true;
        case kDelete:
            delete_key(context);
            redraw = false;
            return true;
        case kKeyboardDirection:
            if (bidi_field(context) && context.has(kInputRtlField)) {
                context.flags ^= kInputRtlKeyboard;
                context.rtl_keyboard = context.has(kInputRtlKeyboard);
                set_keyboard(context);
            } else {
                beep(context);
            }
            return true;
        case kBidiNothing:
            // The key is used up either way, so it is not mistaken for a typed character.
            if (!bidi_field(context)) beep(context);
            return true;
        case kFieldDirection:
            if (bidi_field(context)) {
                context.flags ^= kInputRtlField;
                // The keyboard follows the new direction of the field, whatever kKeyboardDirection
                // had chosen before: turning the field right to left switches the right-to-left
                // keyboard on, turning it back switches it off.
                context.flags &= ~kInputRtlKeyboard;
                if (context.has(kInputRtlField)) context.flags |= kInputRtlKeyboard;
                context.rtl_keyboard = context.has(kInputRtlKeyboard);
                set_keyboard(context);
                context.flags |= kInputChanged;
            } else {
                beep(context);
            }
            return true;
        default: return false;
    }
}

// Needs widths that match the text, and from no greater than to, with to no greater than the
// text's length.
int32_t columns_between(const ds_input_context& context, size_t from, size_t to) {
    return std::accumulate(context.widths.begin() + static_cast<ptrdiff_t>(from),
                           context.widths.begin() + static_cast<ptrdiff_t>(to), 0);
}

/// The characters that fit from the display start, and their width.
std::pair<int32_t, int32_t> fitting(const ds_input_context& context) {
    int32_t count = 0, used = 0;
    // The limit is tested before a width is added, so a double-width character that only half fits
    // is still counted. A field of 5 with widths 2, 2, 2 gives a count of 3 and a width of 6, and
    // ds_input_window takes that excess as the sign that a ghost is needed.
    for (size_t i = context.display_start; i < context.text.size() && used < context.field_size; ++i) {
        used += context.widths[i];
        ++count;
    }
    return {count, used};
}

}  // namespace

// The cursor must stand on a character at field_end, not behind it. A failed check holds the
// answer back, since ds_input_key would otherwise send Enter again at once and leave no chance to
// correct the text.
bool ds_input_full(const ds_input_context& context) {
    return !context.full_field && context.has(kInputReturnWhenFull) && context.cursor == context.field_end &&
           context.cursor < context.text.size() && context.text[context.cursor] != 0 && !context.has(kInputCheckFailed);
}

// Replaces the text but not the cursor, which ds_input_window later limits to a text that is not
// empty. Returns the number of characters taken over.
size_t ds_input_copy_old(ds_input_context& context) {
    std::u32string_view old = context.old_input;
    old = old.substr(0, static_cast<size_t>(context.max_bytes));
    if (context.has(kInputDecimal) || context.has(kInputInteger)) {
        while (!old.empty() && old.front() == ' ') old.remove_prefix(1);
    }
    std::u32string& text = context.text;
    text.clear();
    for (tss_char c : old) {
        if (text.size() >= static_cast<size_t>(context.max_bytes)) break;
        // The case is converted first, so the refused and allowed lists are compared with the
        // converted character.
        if (context.has(kInputUpperCase)) c = converted_case(c, LetterCase::kUpper);
        if (context.has(kInputLowerCase)) c = converted_case(c, LetterCase::kLower);
        // An unsuitable character ends the copy instead of being skipped: with only digits
        // allowed, "12-34" leaves "12".
        if (context.refused.find(c) != std::u32string::npos) break;
        if (!context.allowed.empty() && context.allowed.find(c) == std::u32string::npos) break;
        text.push_back(c);
    }
    // Trailing blanks go until the minimum length is reached: "ab" with three blanks and a minimum
    // of 3 keeps one blank.
    while (static_cast<int32_t>(text.size()) > context.min_length && !text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    context.flags |= kInputChanged;
    return text.size();
}

// An empty list refuses nothing. The message appears only when the caller asks for it.
int32_t ds_input_refused(tss_char c, bool tell, ds_input_context& context) {
    if (context.refused.find(c) == std::u32string::npos) return 0;
    if (tell) ds_message_box(formatted(mr_text(MR_TSSTEKENMSG), TSSwcs2mbs(std::u32string(1, c)).c_str()));
    return 1;
}

int32_t ds_input_allowed(tss_char c, bool tell, ds_input_context& context) {
    // An empty list means no restriction, so it allows every character.
    if (context.allowed.empty() || context.allowed.find(c) != std::u32string::npos) return 1;
    if (tell) ds_message_box(formatted(mr_text(MR_TSSTEKENMSG), TSSwcs2mbs(std::u32string(1, c)).c_str()));
    return 0;
}

int32_t ds_input_key(ds_input_context& context) {
    if (!context.has(kInputCursorShown)) {
        ds_cursor_on(context.pid, context.window);
        ds_update_window(context.pid, context.window);
        context.flags |= kInputCursorShown;
    }
    context.bytes_in_use = 0;
    int32_t key = 0;
    if (ds_input_full(context)) {
        // A full field acts as if Enter had been pressed, without waiting for an event, and so
        // goes through the same validation.
        key = kEnter;
    } else {
        context.flags &= ~kInputCheckFailed;
        const int32_t code = ds_input_next_key(context, key);
        if (code == kDsInputWait || code == kDsInputResized || code == kDsInputPlaced || code == kDsInputMessage) {
            return code;
        }
        if (code == kDsInputClickedAway) {
            // ds_input_next_key has already set Enter as the result key, so a click elsewhere
            // leaves the field only if its content passes.
            if (ds_input_validate(context)) return kDsInputClickedAway;
            // Refused: the field goes on, and its next key is not taken for the click's Enter.
            context.result_key = 0;
            return kDsInputGoOn;
        }
        // A process led by its debugger takes the key of the debugger's button as its result key.
        if (code == kDsInputSelected) {
            if (key != 0) context.result_key = key;
            return code;
        }
    }
    // A result key ends the field here, ahead of the validation that Enter and newline go through
    // below.
    if (context.result_key != 0) return kDsInputFinished;
    if (key == kEnter || key == kNewline) return ds_input_validate(context) ? kDsInputFinished : kDsInputGoOn;
    bool redraw = true;
    if (!edited(context, key, redraw)) {
        const auto c = static_cast<tss_char>(key);
        // What edited does not know is a character to type. A refused one returns before the
        // insertion, so text and cursor stay as they were.
        if (ds_input_refused(c, true, context) || !ds_input_allowed(c, true, context)) return kDsInputGoOn;
        ds_input_insert(context, c);
        context.flags |= kInputChanged;
    }
    // The window has to be worked out before drawing, and also when nothing is drawn, because the
    // next step relies on its cursor limit and widths.
    ds_input_window(context);
    if (redraw) ds_input_redraw(context, false);
    return kDsInputGoOn;
}

int32_t ds_input_next_key(ds_input_context& context, int32_t& key) {
    const int32_t code = ds_input_wait_event(context, key);
    if (code == kDsInputClickedAway) {
        context.result_key = key = kEnter;
        return code;
    }
    if (code == kDsInputResized || code == kDsInputSelected || code == kDsInputPlaced || code == kDsInputMessage) {
        return code;
    }
    if (code != kDsInputGoOn) return kDsInputWait;
    // A TSS character has its lead byte at the top: as a signed word it is negative, and no ordinary key.
    if (static_cast<uint32_t>(key) < 256) {
        if (context.has(kInputLowerCase)) {
            key = static_cast<int32_t>(TSSwc_tolower(static_cast<tss_char>(key)));
        } else if (context.has(kInputUpperCase)) {
            key = static_cast<int32_t>(TSSwc_toupper(static_cast<tss_char>(key)));
        }
        // A leave character counts at the first position only; further on, the same character is
        // ordinary input.
        const bool leaves = context.leave.find(static_cast<tss_char>(key)) != std::u32string::npos;
        if (context.cursor == 0 && leaves && (settings().insert_mode || !context.has(kInputInsert))) {
            // The field ends with it, whether or not it could be typed in.
            context.result_key = key;
        } else if (!accepted_control(key)) {
            beep(context);
            ds_update_window(context.pid, context.window);
            // The rejected key is cleared so that the caller cannot act on it.
            key = 0;
            return kDsInputWait;
        }
    } else if (tss_character(key)) {
        if (!context.has(kInputMultibyte)) {
            beep(context);
            DsFlush();
            key = 0;
            return kDsInputWait;
        }
    } else if (!editing_key(key)) {
        // What remains is a code of 256 or more that is no editing key; it ends the field and
        // becomes its result.
        context.result_key = key;
    }
    return kDsInputGoOn;
}

namespace {

/// The key that a button of the debugger's bar stands for in a debugged process's input; 0 for none.
int32_t debugger_button_key(const mir_process& process, int32_t button) {
    constexpr int32_t kQuitButton = 6, kCloseButton = 14, kSplitUpButton = 15, kSplitDownButton = 16;
    // The numbers stand for these keys only while a debugger is active. Otherwise a button with
    // the same number gives 0, and the selection is reported without a key.
    if (!process.debugger || !process.debugger->active()) return 0;
    switch (button) {
        case kQuitButton:
        case kCloseButton: return kDsDebuggerCloseKey;
        case kSplitUpButton: return kDsDebuggerSplitUpKey;
        case kSplitDownButton: return kDsDebuggerSplitDownKey;
        default: return 0;
    }
}

}  // namespace

// Goes through the queued events until one concerns the field; other kinds are taken from the
// queue and dropped. With no event left it returns kDsInputWait, and the caller has to come again.
int32_t ds_input_wait_event(ds_input_context& context, int32_t& key) {
    mir_process& process = *current_process();
    const bool from_debugger = (process.cpu.flags & CPU_GROUP_FROM_DEBUGGER) != 0;
    while (true) {
        const std::optional<DsEvent> event = from_debugger ? next_pgrp_event(process) : next_event(process);
        if (!event) return kDsInputWait;
        switch (event->kind) {
            case DsNbuttonPress:
            case DsNbuttonDPress:
                // A press in another window does not end the field, except under the debugger,
                // where it counts as clicking away.
                if (event->data[0] != context.window && !from_debugger) return kDsInputWait;
                // A single press is first tried as a placing of the cursor. A double press, or one
                // outside the field's cells, clicks the field away.
                if (event->kind == DsNbuttonPress && ds_input_click(*event, context)) return kDsInputPlaced;
                key = 0;
                return kDsInputClickedAway;
            case DsNkeyPress: key = translated_key(context, event->data[1], event->data[4]); return kDsInputGoOn;
            case DsNresizeWindow: key = 0; return kDsInputResized;
            case DsNmenuSelect: return kDsInputSelected;
            // A process led by its debugger takes the debugger's buttons as keys.
            case DsNbuttonSelect: key = debugger_button_key(process, event->data[1]); return kDsInputSelected;
            case DsNbucketMessage:
            case DsNchannelEvent: key = 0; return kDsInputMessage;
            default: break;
        }
    }
}

int32_t ds_input_click(const DsEvent& event, ds_input_context& context) {
    // A character server gives a click's place in w1 (the column) and w2 (the row), counted from 1.
    const int32_t column = event.data[1];
    const int32_t row = event.data[2];
    // The context counts line and column from 0 and the event from 1. A field at column 10 with a
    // size of 5 accepts event columns 11 to 15, which become cells 0 to 4 below.
    if (event.kind != DsNbuttonPress || event.data[0] != context.window || row != context.line + 1 ||
        column <= context.column || column > context.column + context.field_size) {
        return 0;
    }
    const int32_t cell = column - context.column - 1;
    const std::u32string_view visible = std::u32string_view(context.text).substr(context.display_start);
    const CellSearch found = TSSwcs_width_ex(visible, cell);
    if (cell < context.field_size && cell < text_bytes(visible) && found.index >= 0) {
        context.cursor = context.display_start + static_cast<size_t>(found.index);
    } else {
        // A click on the empty part puts the cursor where kEnd would, and since that place may lie
        // outside the visible part, the window is worked out again.
        context.cursor = std::min(context.text.size(), context.field_end);
        ds_input_window(context);
    }
    return 1;
}

void ds_input_insert(ds_input_context& context, tss_char c) {
    std::u32string& text = context.text;
    // The first character typed at the start in overwrite mode replaces the whole old content: x
    // typed over "abc" leaves "x". This comes before the totals, which must measure what is left.
    if (context.cursor == 0 && !context.has(kInputInsert) && !context.has(kInputKeepOld)) text.clear();
    const int32_t total_bytes = text_bytes(text);
    const int32_t total_columns = text_columns(text);
    const int32_t b = bytes_of(c), w = width_of(c);
    const bool inside = context.cursor < text.size();
    // The share of the character under the cursor, taken off the totals when it is overwritten; 0
    // when the new one is appended.
    const int32_t b0 = inside ? bytes_of(text[context.cursor]) : 0;
    const int32_t w0 = inside ? width_of(text[context.cursor]) : 0;
    const size_t was = context.cursor;
    const bool at_end = !inside;
    const bool on_last = inside && context.cursor + 1 == text.size();
    // At the end of the text both modes append, so insertion proper needs a character under the
    // cursor.
    if (context.has(kInputInsert) && inside) {
        if (total_bytes + b > context.max_bytes || total_columns + w > context.max_length ||
            text.size() > context.field_end) {
            return beep(context);
        }
        text.insert(context.cursor, 1, c);
        ++context.cursor;
        context.bytes_in_use = total_bytes + b;
    } else {
        // Bytes and columns are limited separately. With 4 columns allowed, a double-width
        // character over a single one in "abcd" needs 4 - 1 + 2 = 5 columns, so it beeps and the
        // text stays unchanged.
        if (total_columns - w0 + w > context.max_length || total_bytes - b0 + b > context.max_bytes) {
            return beep(context);
        }
        if (inside) {
            text[context.cursor] = c;
        } else {
            text.push_back(c);
        }
        if (inside && !on_last) {
            ++context.cursor;
        } else if (context.cursor < context.field_end) {
            ++context.cursor;
        } else {
            // The cursor stays at field_end, on the character just typed. Clearing full_field is
            // what allows ds_input_full to report the field as full in the next step.
            context.full_field = false;
        }
        context.bytes_in_use = total_bytes - b0 + b;
    }
    const bool pushing = bidi_field(context) && settings().push_mode && context.has(kInputRtlField);
    // Takes back the advance made above, so the cursor stays in place while characters are
    // appended.
    if (pushing && at_end) context.cursor = was;
    if (pushing && on_last) context.cursor = std::min(text.size(), context.field_end);
}

void ds_input_window(ds_input_context& context) {
    const std::u32string& text = context.text;
    // columns_between and fitting index the widths by character, so they must be rebuilt before
    // either is used. An unchanged text keeps its widths from the last call.
    if (context.has(kInputChanged)) {
        context.widths.clear();
        for (const tss_char c : text) context.widths.push_back(static_cast<int8_t>(width_of(c)));
        context.flags &= ~kInputChanged;
    }
    if (text.empty()) {
        context.shown = context.columns_used = context.cursor_offset = 0;
        context.ghost = DsGhost::kNone;
        context.display_start = 0;
        return;
    }
    context.cursor = std::min(context.cursor, text.size());
    context.display_start = std::min(context.display_start, context.cursor);
    // Scrolls forward until the cursor's own cell lies inside the field. With a size of 5, seven
    // single-width characters and the cursor at 7, the display starts at 3, which leaves an offset
    // of 4.
    while (context.display_start < context.cursor &&
           columns_between(context, context.display_start, context.cursor) >= context.field_size) {
        ++context.display_start;
    }
    context.cursor_offset = columns_between(context, context.display_start, context.cursor);
    auto [count, used] = fitting(context);
    // After a deletion the field can have room left while characters are hidden before it. The
    // start moves back as far as the cursor stays inside: with a size of 5, six single-width
    // characters, start 3 and cursor 4, the start becomes 0 and the offset goes from 1 to 4.
    if (used < context.field_size && text_columns(text) > context.field_size && context.cursor < context.field_end) {
        while (context.display_start > 0 &&
               context.cursor_offset + context.widths[context.display_start - 1] < context.field_size) {
            --context.display_start;
            context.cursor_offset += context.widths[context.display_start];
        }
        std::tie(count, used) = fitting(context);
    }
    if (used <= context.field_size) {
        context.columns_used = used;
        context.ghost = DsGhost::kNone;
        context.shown = count;
        return;
    }
    // From here the last character sticks out by one column. A one-column ghost marker takes the
    // place of a double-width character at one of the ends, chosen so that it does not hide the
    // character under the cursor.
    context.columns_used = context.field_size;
    const size_t last = context.display_start + static_cast<size_t>(count) - 1;
    const int32_t first_width = context.widths[context.display_start];
    const int32_t last_width = context.widths[last];
    if (context.cursor == context.display_start) {
        context.ghost = DsGhost::kAtEnd;
    } else if (context.cursor == last && first_width == 1) {
        // Dropping a single-width first character frees just the missing column, so no ghost is
        // needed: widths 1, 1, 2, 2 in a field of 5 become 1, 2, 2.
        ++context.display_start;
        --count;
        --context.cursor_offset;
        context.ghost = DsGhost::kNone;
    } else if (context.cursor != last) {
        // With the cursor between the ends, the ghost stays on its side as long as the character
        // there is double-width, so it does not jump about while the cursor moves.
        switch (context.ghost) {
            case DsGhost::kNone: context.ghost = last_width == 2 ? DsGhost::kAtEnd : DsGhost::kAtStart; break;
            case DsGhost::kAtStart: context.ghost = first_width == 2 ? DsGhost::kAtStart : DsGhost::kAtEnd; break;
            case DsGhost::kAtEnd: context.ghost = last_width == 2 ? DsGhost::kAtEnd : DsGhost::kAtStart; break;
        }
    } else {
        // The cursor is on the last character, which must stay visible, and the first is
        // double-width, so the marker goes there.
        context.ghost = DsGhost::kAtStart;
    }
    context.shown = count;
}

void ds_input_redraw(ds_input_context& context, bool final) {
    if (context.has(kInputNoEcho)) return;
    // The last drawing shows the text from its beginning, whatever part was visible during the
    // editing.
    if (final) {
        context.display_start = context.cursor = 0;
        ds_input_window(context);
    }
    const bool was_shown = context.has(kInputCursorShown);
    if (was_shown) ds_cursor_off(context.pid, context.window);
    ds_move_cursor(context.pid, context.window, context.line, context.column);

    // Once the field has ended, its free places are drawn as blanks instead of the fill character.
    tss_char fill = final || context.result_key != 0 ? ' ' : context.fill;
    int32_t attribute = 0;
    if (fill == 'r') attribute = kReverseAttribute;
    if (fill == 'u') attribute = kUnderlineAttribute;
    if (attribute != 0) fill = ' ';

    const bool rtl = context.has(kInputRtlField);
    // A right-to-left field is reversed as a whole before printing, so the two markers change
    // places to come out on the proper sides.
    const tss_char start_marker = rtl ? context.ghost_end : context.ghost_start;
    const tss_char end_marker = rtl ? context.ghost_start : context.ghost_end;
    const std::u32string_view visible =
        std::u32string_view(context.text).substr(context.display_start, static_cast<size_t>(context.shown));
    std::u32string drawn;
    // With one visible character at most, the marker stands alone; there is nothing beside it to
    // show.
    if (context.ghost != DsGhost::kNone && visible.size() <= 1) {
        drawn.push_back(end_marker);
    } else if (context.ghost == DsGhost::kAtStart) {
        drawn.push_back(start_marker);
        drawn.append(visible.substr(1));
    } else if (context.ghost == DsGhost::kAtEnd) {
        drawn.append(visible.substr(0, visible.size() - 1));
        drawn.push_back(end_marker);
    } else {
        drawn.append(visible);
    }
    std::string bytes = TSSwcs2mbs(drawn).substr(0, kTssMaxLength);
    const int32_t unused = std::max(context.field_size - text_columns(drawn), 0);
    // The fill marks how much can still be typed and the blanks cover the rest of the field. With
    // a size of 10, a maximum of 6 bytes and "ab" as the text, 8 columns are unused: 4 get the
    // fill and 4 are blank.
    const int32_t fills = std::clamp(context.max_bytes - text_bytes(context.text), 0, unused);
    bytes += TSSwcs2mbs(std::u32string(static_cast<size_t>(fills), fill));
    const int32_t blanks = unused - fills;
    // The attribute of an 'r' or 'u' fill covers the text with its fill, not the blanks beyond the maximum bytes.
    const auto print_text = [&](std::string_view text) {
        if (attribute != 0) ds_attribute_add(context.pid, context.window, attribute);
        ds_print_data(context.pid, context.window, text);
        if (attribute != 0) ds_attribute_remove(context.pid, context.window, attribute);
    };
    if (rtl) {
        // The blanks come first here, so that the reversed text ends at the right edge of the
        // field.
        ds_print_blank(context.pid, context.window, ' ', blanks);
        print_text(TSSreverse_tssmbs(bytes));
    } else {
        print_text(bytes);
        ds_print_blank(context.pid, context.window, ' ', blanks);
    }

    if (!final) {
        // The offset is mirrored for right-to-left: in a field of 10, offset 0 is the rightmost
        // column, 9.
        const int32_t offset = rtl ? context.field_size - context.cursor_offset - 1 : context.cursor_offset;
        ds_move_cursor(context.pid, context.window, context.line, context.column + offset);
    }
    if (was_shown) ds_cursor_on(context.pid, context.window);
    if (!context.has(kInputDisplayOnly)) ds_update_window(context.pid, context.window);
}

}  // namespace tarv
