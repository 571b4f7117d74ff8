/*
 * Passes a program's requests for graphic contexts and fonts on to the display. The calls that
 * read values back collect the reply in local copies, hand the call back through repeat while
 * awaited says so, and write to the program's variables after a successful reply. Without a
 * display link no request is sent, and the calls that would return an id or status from the
 * display give 0. get.typeface and list.fonts answer by themselves.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "builtins/display/call_helpers.h"
#include "builtins/display/graphics.h"
#include "display/graphics.h"
#include "display/startup.h"
#include "vm/builtin.h"
#include "vm/machine.h"
#include "vm/messages.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestMeasuredText = 511;

int32_t pid_of(BuiltinCall& call) {
    return link_pid(call.process());
}

BuiltinResult create_gc(BuiltinCall& call) {
    const std::span<int32_t> values = long_array_arg(call, 2);
    // A failed array argument is reported through the call and not the returned span, so this test
    // must come before the span is used.
    if (call.failed()) return BuiltinResult::kFailed;
    const int32_t gc = ds_link_up() ? ds_create_gc(pid_of(call), call.long_arg(0), call.long_arg(1), values) : 0;
    return call.return_long(gc);
}

BuiltinResult change_gc(BuiltinCall& call) {
    const std::span<int32_t> values = long_array_arg(call, 2);
    if (call.failed()) return BuiltinResult::kFailed;
    if (ds_link_up()) ds_change_gc(pid_of(call), call.long_arg(0), call.long_arg(1), values);
    return call.return_nothing();
}

BuiltinResult get_gc(BuiltinCall& call) {
    const std::span<int32_t> values = long_array_arg(call, 2);
    if (call.failed()) return BuiltinResult::kFailed;
    // The reply is read into a copy, so that a failure leaves the array as it was.
    std::vector<int32_t> read(values.begin(), values.end());
    int32_t mask = 0;
    const int32_t status = ds_link_up() ? ds_get_gc(pid_of(call), call.long_arg(0), mask, read) : 0;
    // Nothing has been written to the program's variables by this point, so the call can run again
    // from its start. Testing the status first could return an answer that is not there yet.
    if (awaited(call)) return call.repeat();
    // The mask and the array are written together, so the program sees either both from the reply
    // or neither.
    if (status == 1) {
        call.put_long(1, mask);
        std::copy(read.begin(), read.end(), values.begin());
    }
    return call.return_long(status);
}

// Shared by destroy.gc and free.font: the index says which argument holds the id, and the function
// pointer which request is sent. No answer is waited for.
BuiltinResult destroy_object(BuiltinCall& call, int index, void (*send)(int32_t, int32_t)) {
    if (ds_link_up()) send(pid_of(call), call.long_arg(index));
    return call.return_nothing();
}

BuiltinResult destroy_gc(BuiltinCall& call) {
    return destroy_object(call, 0, ds_destroy_gc);
}

BuiltinResult free_font(BuiltinCall& call) {
    // The first argument is read and its value dropped; the font's id is the second.
    static_cast<void>(call.long_arg(0));
    return destroy_object(call, 1, ds_free_font);
}

BuiltinResult load_font(BuiltinCall& call) {
    const std::span<int32_t> requested = long_array_arg(call, 2);
    if (call.failed()) return BuiltinResult::kFailed;
    // Each array is tested directly after it is fetched, so a failure in the first ends the call
    // before the second is touched.
    const std::span<int32_t> actual = long_array_arg(call, 3);
    if (call.failed()) return BuiltinResult::kFailed;
    // The copy has the length of the program's array. The requested values are passed on directly,
    // as they are input.
    std::vector<int32_t> read(actual.begin(), actual.end());
    const int32_t font =
        ds_link_up() ? ds_load_font(pid_of(call), call.long_arg(0), call.long_arg(1), requested, read) : 0;
    if (awaited(call)) return call.repeat();
    // Success here is an id other than 0, where the other reading calls test for a status of 1.
    if (font != 0) std::copy(read.begin(), read.end(), actual.begin());
    return call.return_long(font);
}

BuiltinResult query_font(BuiltinCall& call) {
    const std::span<int32_t> values = long_array_arg(call, 2);
    if (call.failed()) return BuiltinResult::kFailed;
    std::vector<int32_t> read(values.begin(), values.end());
    // The font is argument 1; argument 0 is not looked at.
    const int32_t status = ds_link_up() ? ds_query_font(pid_of(call), call.long_arg(1), read) : 0;
    if (awaited(call)) return call.repeat();
    if (status == 1) std::copy(read.begin(), read.end(), values.begin());
    return call.return_long(status);
}

BuiltinResult text_extends(BuiltinCall& call) {
    // The text is limited to 511 bytes before it is sent.
    const std::string text = get_bounded_text(call.arg(2), kLongestMeasuredText, 0);
    // Width and height are received in locals, so a status other than 1 leaves the program's
    // variables as they were.
    int32_t width = 0, height = 0;
    const int32_t status = ds_link_up() ? ds_text_extents(pid_of(call), call.long_arg(1), text, width, height) : 0;
    if (awaited(call)) return call.repeat();
    if (status == 1) {
        call.put_long(3, width);
        call.put_long(4, height);
    }
    return call.return_long(status);
}

BuiltinResult get_typeface(BuiltinCall& call) {
    // Both arguments are read although the answer does not depend on them.
    static_cast<void>(call.long_arg(0));
    static_cast<void>(call.long_arg(1));
    return call.return_long(0);
}

BuiltinResult list_fonts(BuiltinCall& call) {
    // The count is set even though the call answers -1, so a program that loops up to it does
    // nothing.
    call.put_long(3, 0);
    return call.return_long(-1);
}

constexpr builtin_entry kGraphicContextBuiltins[] = {
    {"create.gc", create_gc, "long (long parent, long mask, ref long values())",
     "create.gc(parent, mask, values) makes a graphic context with the values whose bits are in the mask (bit 1 the "
     "function, 2 the foreground, 4 the background, 8 the fill colour, 0x10 the line width, 0x20 the line style, 0x40 "
     "the fill style, 0x80 the font set, 0x100 the text style, 0x200 the cap style, 0x400 the join style, in the "
     "array's order); the new context's id."},
    {"change.gc", change_gc, "void (long gc, long mask, ref long values())",
     "change.gc(gc, mask, values) sets the graphic context's values whose bits are in the mask."},
    {"get.gc", get_gc, "long (long gc, ref long mask, ref long values())",
     "get.gc(gc, mask, values) reads the graphic context's values into the array and the bits of those given into the "
     "mask; 1, or 0 (the variables are then left alone)."},
    {"destroy.gc", destroy_gc, "void (long gc)", "destroy.gc(gc) removes the graphic context."},
    {"load.font", load_font, "long (long parent, long mask, ref long requested(), ref long actual())",
     "load.font(parent, mask, requested, actual) asks for a font set with the requested values whose bits are in the "
     "mask (2 the weight, 4 the slant, 8 the height, 0x10 the points, 0x20 the spacing, 0x40 the width, 0x80 the "
     "baseline, 0x100 the widest character; the first place, the typeface, is not a number and is never sent) and "
     "reads the values it got into actual; the font set's id, or 0."},
    {"query.font", query_font, "long (long unused, long font, ref long values())",
     "query.font(unused, font, values) reads the font set's values into the array; 1, or 0."},
    {"free.font", free_font, "void (long unused, long font)", "free.font(unused, font) removes the font set."},
    {"text.extends", text_extends,
     "long (long unused, long object, const string text(), ref long width, ref long height)",
     "text.extends(unused, object, text, width, height) measures the text (at most 511 bytes) in the object's font; "
     "1 and the width and height, or 0 with the variables left alone."},
    {"get.typeface", get_typeface, "long (long a, long b)", "Typefaces are not offered: always 0."},
    {"list.fonts", list_fonts, "long (long a, long b, long c, ref long count)",
     "Listing fonts is not offered: -1, and 0 in count."},
};

}  // namespace

BuiltinFamily graphic_context_builtins() {
    return {"display graphic contexts", kGraphicContextBuiltins};
}

}  // namespace tarv::builtins
