/*
 * Gives programs the functions that measure, place, classify and fit text by characters and
 * display columns. The table at the end binds the names that programs use to small functions,
 * which read their arguments from the BuiltinCall, mostly leave the work to the text library, and
 * set the result through the same call. They keep no state of their own, though some answers
 * depend on the current locale.
 */
#include "builtins/multibyte/character_builtins.h"

#include <algorithm>

#include "display/field_input.h"
#include "text/locale.h"
#include "text/native.h"
#include "text/width.h"

namespace tarv::builtins {
namespace {

BuiltinResult width(BuiltinCall& call) {
    return call.return_long(TSSmbs_width(call.string_arg(0)));
}

/// Programs count characters and columns from 1; -1 is no such place.
template <int32_t (*Locate)(std::string_view, int32_t)>
BuiltinResult locate(BuiltinCall& call) {
    // The clamp comes before the subtraction, so 0 and every negative argument arrive as -1, and
    // the lowest long cannot overflow. A column of 3 is looked up as 2.
    const int32_t found = Locate(get_sval(call.arg(0)), std::max(call.long_arg(1), 0) - 1);
    // A place found at 0 is reported as 1, and any negative answer becomes plain -1.
    return call.return_long(found < 0 ? -1 : found + 1);
}

BuiltinResult kind_of_code(BuiltinCall& call) {
    enum Kind { kNone = 0, kSingleByte = 1, kMultibyte = 2 };
    const auto code = static_cast<tss_char>(call.long_arg(0));
    // The lead byte is compared in the top eight bits, so 0x9B000000 is the lowest code that
    // counts as multibyte.
    if (code >= tss_char{kTssLeadByte} << 24) return call.return_long(kMultibyte);
    // Code 0 is tested apart, so that it gives 0 and not 1.
    return call.return_long(code != 0 && is_single_byte(code) ? kSingleByte : kNone);
}

BuiltinResult is_multibyte(BuiltinCall& call) {
    return call.return_bool(call.is_multibyte_arg(0));
}

/// Returns the position of the first character that was left out.
BuiltinResult fit_for_display(BuiltinCall& call) {
    char fitted[1024];
    const auto marker = static_cast<char>(ds_input_truncation_marker());
    const FittedText result =
        TSSmbs_fit_width(fitted, call.string_arg(0), call.long_arg(2), marker, call.long_arg_or(3, kFitPadWithBlanks));
    // The view covers just the bytes that were fitted, since the buffer is not read as a
    // terminated string.
    call.put_string(1, {fitted, result.length});
    // With five characters fitted the result is 6, the place where a program can go on; 0 says
    // that not even one fitted.
    return call.return_long(result.characters == 0 ? 0 : result.characters + 1);
}

BuiltinResult is_bidirectional(BuiltinCall& call) {
    return call.return_bool(TSSlocale_is_bidi());
}

// Texts are kept in the order in which they are read, and only the display turns them round.

BuiltinResult reverse(BuiltinCall& call) {
    return call.return_string(call.string_arg(0), call.is_multibyte_arg(0));
}

BuiltinResult has_reversed_text(BuiltinCall& call) {
    return call.return_bool(false);
}

BuiltinResult native_size(BuiltinCall& call) {
    const std::string_view field = get_sval(call.arg(0));
    // The empty test must come first, because an empty field has no first character to look up.
    return call.return_long(field.empty() ? -1 : TSSfind_tss(first_character(field)));
}

constexpr builtin_entry kCharacterBuiltins[] = {
    {"mb.width", width, "long (const string text())", "The text's display width in columns."},
    {"mb.strpos", locate<TSSmbs_char_at_column>, "long (const string text(), long column)",
     "The position in the text (from 1) of the character at display column n; -1 when there is none."},
    {"mb.scrpos", locate<TSSmbs_width_n>, "long (const string text(), long position)",
     "The display column (from 1) of the character at position n of the text; -1 when there is none."},
    {"mb.char", kind_of_code, "long (long code)",
     "2 for the code of a four-byte character (0x9B000000 and above), 1 for 1-255, else 0."},
    {"mb.type", is_multibyte, "long (void variable)", "1 when the variable holds internal multibyte text, else 0."},
    {"mb.display", fit_for_display, "[long] (const string text(), ref void fitted, long width, [long flags])",
     "mb.display(text, fitted, width, [flags]) puts as much of the text as fits the width, never half a character, "
     "into the variable; that count plus 1, or 0."},
    {"mb.isbidi", is_bidirectional, "long ()", "1 when the current locale writes right to left, else 0."},
    {"mb.rev$", reverse, "string (const string text())", "The text unchanged."},
    {"mb.hasbidi", has_reversed_text, "long (...)", "0."},
    {"mb.char.info", native_size, "long (const string text())",
     "What the character set of the current locale knows of the text's first character; -1 for an empty text."},
};

}  // namespace

BuiltinFamily character_builtins() {
    return {"multibyte characters", kCharacterBuiltins};
}

}  // namespace tarv::builtins
