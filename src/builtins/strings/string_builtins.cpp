#include "builtins/strings/string_builtins.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "builtins/strings/scanner.h"
#include "text/case.h"
#include "text/char_tables.h"
#include "text/encoding.h"
#include "text/layout.h"
#include "text/locale.h"
#include "util/numbers.h"
#include "util/text_search.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/one_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxLongText = 11;
constexpr size_t kMaxDoubleText = 400;
/// What a stripped string has in common with the one that it was made of.
constexpr uint32_t kFlagsKeptByStrip = sym::STRING | sym::TSS_STRING | sym::DIRTY_SYM;

std::span<char> copy_of(BuiltinCall& call, std::string_view text) {
    return call.process().cpu.strings.push(text);
}

BuiltinResult return_like_argument(BuiltinCall& call, std::span<const char> text) {
    return call.return_string({text.data(), text.size()}, call.is_multibyte_arg(0));
}

BuiltinResult str(BuiltinCall& call) {
    return call.return_string(call.string_arg(0));
}

std::string_view text_of_long(int32_t number, TextRoom room) {
    return {room.data(),
            static_cast<size_t>(std::to_chars(room.data(), room.data() + room.size(), number).ptr - room.data())};
}

BuiltinResult shift_left(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    return return_like_argument(call, text.substr(std::min(text.find_first_not_of(' '), text.size())));
}

template <size_t (*Align)(std::span<char>)>
BuiltinResult align(BuiltinCall& call) {
    const std::span<char> text = copy_of(call, call.string_arg(0));
    Align(text);
    return return_like_argument(call, text);
}

BuiltinResult strip_every_language(BuiltinCall& call, const mir_symbol& string) {
    size_t longest = 0;
    bool has_blanks = false;
    for (int language = 0; language < al_available_lang_count(); ++language) {
        const std::string_view text = get_text_in_language(string, language);
        longest = std::max(longest, without_trailing_blanks(text).size());
        has_blanks |= text.ends_with(' ');
    }

    mir_symbol stripped;
    if (!has_blanks) {
        stripped.become_string({string.contents, string.length}, string.malloc_id, string.flags & kFlagsKeptByStrip);
        return call.return_shared(stripped);
    }
    const size_t size = kMlHeaderSize + (longest + 1) * current_locale().internal_factor;
    stripped.become_string(call.scratch(size), kOnStringStack, sym::TSS_STRING);
    mlsym_init_headers(stripped);
    mir_assign_ml_string(stripped, string);
    for (int language = 0; language < al_available_lang_count(); ++language) {
        const size_t length = without_trailing_blanks(get_text_in_language(stripped, language)).size();
        mir_symbol_data_lang(stripped, language)[length] = '\0';
    }
    stripped.flags |= sym::DIRTY_SYM;
    return call.return_shared(stripped);
}

BuiltinResult strip(BuiltinCall& call) {
    const mir_symbol& string = call.arg(0);
    const std::string_view text = without_trailing_blanks(get_text(string));
    if (!string.has(sym::STRING) || !string.contents) return call.return_string(text);
    if (mir_is_ml_symbol(string)) return strip_every_language(call, string);

    mir_symbol view;
    make_view(view, string, 0, text.size());
    view.flags &= kFlagsKeptByStrip | sym::EXPR;
    return call.return_shared(view);
}

template <LetterCase kTarget>
BuiltinResult change_case(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    if (!call.is_multibyte_arg(0) || TSSis_ascii_n(text)) {
        const std::span<char> copy = copy_of(call, text);
        kTarget == LetterCase::kLower ? TSSstrntolower_sb(copy) : TSSstrntoupper_sb(copy);
        return return_like_argument(call, copy);
    }
    // A character may have a longer counterpart.
    const std::span<char> field = call.scratch(kTssMultibyteSize * text.size() + 1);
    std::fill(std::ranges::copy(text, field.begin()).out, field.end(), '\0');
    TssStringConvertCase(field, kTarget);
    return call.return_string(text_in(field), true);
}

BuiltinResult is_number(BuiltinCall& call) {
    std::string_view text = call.string_arg(0);
    if (text.starts_with('-')) text.remove_prefix(1);
    return call.return_bool(!text.empty() && std::ranges::all_of(text, is_digit));
}

BuiltinResult is_blank(BuiltinCall& call) {
    return call.return_bool(call.string_arg(0).find_first_not_of(' ') == std::string_view::npos);
}

int32_t sum_of_bytes(CleanField field) {
    uint32_t sum = 0;
    for (const char byte : field) sum += static_cast<uint8_t>(byte);
    return static_cast<int32_t>(sum);
}

BuiltinResult asc(BuiltinCall& call) {
    mir_symbol& string = call.arg(0);
    if (!string.has(sym::TSS_STRING)) {
        mir_clean_dirty(string);
        return call.return_long(sum_of_bytes({get_sval(string)}));
    }
    uint32_t sum = 0;
    std::string_view text = get_sval(string);
    while (const tss_char c = take_character(text)) sum += c;
    return call.return_long(static_cast<int32_t>(sum));
}

BuiltinResult chr(BuiltinCall& call) {
    constexpr int32_t kLastSingleByteCode = 256;
    const int32_t code = call.long_arg(0);
    char bytes[kTssMultibyteSize] = {static_cast<char>(code)};
    // The code of a four-byte character, as asc gives it, is negative.
    const bool is_multibyte_code = static_cast<uint32_t>(code) >> 24 == kTssLeadByte;
    if (code <= kLastSingleByteCode && !is_multibyte_code) return call.return_string({bytes, 1});
    return call.return_string({bytes, TSSput_be32(bytes, code)}, true);
}

int32_t bytes_in(std::string_view field) {
    return static_cast<int32_t>(up_to_nul(field).size());
}

BuiltinResult length_in_bytes(BuiltinCall& call) {
    return call.return_long(bytes_in(get_sval(call.arg(0))));
}

BuiltinResult length(BuiltinCall& call) {
    if (!call.is_multibyte_arg(0)) return length_in_bytes(call);
    return call.return_long(static_cast<int32_t>(TSSmblen_n(get_sval(call.arg(0)))));
}

enum class Occurrence { kFirst, kLast };

int32_t character_position(std::string_view text, std::string_view sought, Occurrence occurrence) {
    int32_t found = 0;
    for (int32_t position = 1; text.size() >= sought.size(); ++position) {
        if (text.front() == sought.front() && text.starts_with(sought)) {
            found = position;
            if (occurrence == Occurrence::kFirst) break;
        }
        if (take_character(text) == 0) break;
    }
    return found;
}

/// Looks for the end of the text only about as far as for what is sought.
int32_t first_byte_position(std::string_view field, std::string_view sought) {
    if (sought.empty() || sought.front() == '\0') return 0;
    const size_t found = find_in_text(field, sought);
    return found == std::string_view::npos ? 0 : static_cast<int32_t>(found + 1);
}

template <Occurrence kOccurrence>
BuiltinResult position(BuiltinCall& call) {
    const std::string_view field = get_sval(call.arg(0));
    const std::string_view sought = call.string_arg(1);
    if (sought.empty()) return call.return_long(0);
    if (call.is_multibyte_arg(0) || call.is_multibyte_arg(1)) {
        return call.return_long(character_position(up_to_nul(field), sought, kOccurrence));
    }
    if (kOccurrence == Occurrence::kFirst) return call.return_long(first_byte_position(field, sought));
    return call.return_long(static_cast<int32_t>(up_to_nul(field).rfind(sought) + 1));
}

size_t longest_text_of(const mir_symbol& value) {
    if (value.has(sym::STRING)) return value.length;
    return value.has(sym::LONG) ? kMaxLongText : kMaxDoubleText;
}

char* write_text_of(const mir_symbol& value, char* out) {
    constexpr int kDecimals = 14;
    if (value.has(sym::LONG)) return std::to_chars(out, out + kMaxLongText, get_lval(value)).ptr;
    if (value.has(sym::DOUBLE)) return out + al_dtoa(get_dval(value), kDecimals).copy(out, kMaxDoubleText);
    return std::ranges::copy(get_text(value), out).out;
}

BuiltinResult concat(BuiltinCall& call) {
    const std::string_view separator = call.string_arg(0);
    if (call.argc() < 2) return return_like_argument(call, separator);

    size_t room = 0;
    for (int index = 1; index < call.argc(); ++index) room += longest_text_of(call.arg(index)) + 1;
    if (room > kMaxValueSize) return call.fail("Out of memory");

    char* const start = call.scratch(room).data();
    char* next = start;
    for (int index = 1; index < call.argc(); ++index) {
        next = write_text_of(call.arg(index), next);
        *next++ = separator.empty() ? '\0' : separator.front();
    }
    *--next = '\0';
    return call.return_string({start, next});
}

BuiltinResult repeat_text(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    const size_t size = text.size() * std::max(call.long_arg(1), 0);
    if (size > kMaxValueSize) return call.fail("Out of memory");

    const std::span<char> copies = call.scratch(size);
    for (size_t done = text.copy(copies.data(), size); done < size; done *= 2) {
        std::memcpy(&copies[done], copies.data(), std::min(done, size - done));
    }
    return return_like_argument(call, copies);
}

BuiltinResult scan(BuiltinCall& call) {
    constexpr int kFirstVariable = 2;
    // On copies, since the text or the format may be among the variables.
    FieldScanner scanner(get_terminated_text(call.arg(0)), get_terminated_text(call.arg(1)), call.is_multibyte_arg(0));
    int index = kFirstVariable;
    for (; index < call.argc(); ++index) {
        const std::optional<std::string_view> field = scanner.next();
        if (!field) break;
        if (call.is_assignable(call.arg(index))) call.put_string(index, *field);
    }
    return call.return_long(index - kFirstVariable);
}

BuiltinResult fletcher_sum(BuiltinCall& call) {
    constexpr size_t kMaxLength = 254;
    constexpr int32_t kModulus = 255;
    int32_t sum = 0;
    int32_t sum_of_sums = 0;
    for (const char byte : call.string_arg(0).substr(0, kMaxLength)) {
        sum = (sum + static_cast<uint8_t>(byte)) % kModulus;
        sum_of_sums = (sum_of_sums + sum) % kModulus;
    }
    return call.return_long(sum_of_sums << 8 | sum);
}

constexpr builtin_entry kStringBuiltins[] = {
    with_kernels<text_of_long>(
        {"str$", str, "string (void value)",
         "The text of the value: a long in decimal digits, a double with 6 decimals, a string as it is."}),
    {"shiftl$", shift_left, "string (void text)", "The text without its leading blanks."},
    {"shiftr$", align<text_shift_right>, "string (void text)",
     "The text right-aligned in its own length: its trailing blanks move to the front."},
    {"shiftc$", align<text_centre>, "string (void text)", "The text centred in its own length, by display width."},
    {"strip$", strip, "string (void text)",
     "The text without its trailing blanks; a number is turned into its text first."},
    {"tolower$", change_case<LetterCase::kLower>, "string (void text)", "The text in lower case."},
    {"toupper$", change_case<LetterCase::kUpper>, "string (void text)", "The text in upper case."},
    {"isdigit", is_number, "long (void text)",
     "1 when the text is an optional \"-\" and one or more digits and nothing else, else 0."},
    {"isspace", is_blank, "long (void text)",
     "1 when every character of the text is a blank (also for the empty text), else 0."},
    with_kernels<sum_of_bytes>(
        {"asc", asc, "long (void text)", "The sum of the character codes of the text: for one character, its code."}),
    {"chr$", chr, "string (long code)",
     "The one-character text of the code; a code above 256 gives a four-byte character of the code's bytes."},
    with_kernels<bytes_in>(
        {"len", length, "long (void text)", "The length of the text in characters (up to its first NUL)."}),
    {"len.in.bytes", length_in_bytes, "long (void text)", "The length of the text in bytes."},
    with_kernels<first_byte_position>({"pos", position<Occurrence::kFirst>, "long (void text, void sought)",
                                       "pos(text, sought) is the position (from 1) of the first occurrence of sought "
                                       "in text, 0 when there is none or sought is empty."}),
    {"rpos", position<Occurrence::kLast>, "long (void text, void sought)", "As pos, for the last occurrence."},
    {"concat$", concat, "string (const string separator(), ...)",
     "concat$(separator, value, ...) joins the values (texts, longs, doubles) with the first character of the "
     "separator between them."},
    {"string.set$", repeat_text, "string (void text, long count)",
     "string.set$(text, count) is the text repeated count times; empty for a count of 0 or less."},
    {"string.scan", scan, "[long] (const string text(), const string format(), ...)",
     "string.scan(text, format, variable, ...) splits the text as the format says (%d a number, %f one with a point, "
     "%s any text, each up to the character that follows it in the format) into the variables, and returns how many it "
     "filled."},
    {"fsum", fletcher_sum, "long (void text)", "The Fletcher-16 checksum of the text's first 254 bytes."},
};

}  // namespace

BuiltinFamily string_builtins() {
    return {"strings", kStringBuiltins};
}

}  // namespace tarv::builtins
