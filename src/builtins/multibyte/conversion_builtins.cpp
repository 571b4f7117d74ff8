/*
 * Converts text between the internal encoding and native character sets, UTF-16 and UTF-8, and
 * cleans or re-marks text in a variable. Native conversions go through convert_native, which
 * builds a separate string that is then put into the target. Unicode conversions go through
 * convert_in_place, which writes into the target's own field, so they must finish with end_text.
 * Both paths meet in convert, which pairs the library's result code with the number of bytes
 * written. The table at the end ties program names to these functions.
 */
#include "builtins/multibyte/conversion_builtins.h"

#include <algorithm>
#include <optional>

#include "text/cirvant.h"
#include "text/locale.h"
#include "text/native.h"
#include "text/normalize.h"
#include "text/store_mode.h"
#include "util/escapes.h"
#include "vm/settings.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

// Between the internal encoding and the world outside. The target is the first argument, and the source the second.

namespace tarv::builtins {
namespace {

// These limits cap the working buffer of a native conversion, whatever the size of the target.
constexpr size_t kMaxImported = 4096;
constexpr size_t kMaxExported = 4095;

// What the Unicode conversions answer in place of the library's first two codes.
constexpr int32_t kTargetFull = -1;
constexpr int32_t kMalformed = -2;

using Conversion = CirvantEntry<BytesToBytes>;

// The two are kept apart because the result may be a negative code while part of the text has been
// written and is still to be stored.
struct Converted {
    int32_t result;
    int32_t written;
};

// The control block works both ways: it takes the source length, capacity and options in, and
// after the call holds the count of bytes written. Stopping at a NUL is asked for in every
// conversion, on top of the caller's options.
Converted convert(const Conversion& conversion, std::string_view source, std::span<char> target, int32_t options) {
    ConversionControl control{.source_length = static_cast<int32_t>(source.size()),
                              .capacity = static_cast<int32_t>(target.size()),
                              .options = kConvertStopAtNul | options};
    const int32_t result = conversion(source.data(), target.data(), &control);
    return {result, control.written};
}

// The caller's default holds when the argument was left out.
uint8_t converter_arg(BuiltinCall& call, int index, uint8_t otherwise) {
    return static_cast<uint8_t>(call.long_arg_or(index, otherwise));
}

enum class Escapes : bool { kKeep, kTranslate };

// Escapes are handled only if the builtin asks for it and the setting agrees: above 0 in every
// locale, -1 only where the locale is not Latin-1, and 0 or any other negative value nowhere.
bool translates(Escapes escapes) {
    constexpr int32_t kByLocale = -1;
    const int32_t setting = settings().cvt_ldc_cf;
    return escapes == Escapes::kTranslate && (setting > 0 || (setting == kByLocale && !is_latin1_locale()));
}

struct NativeResult {
    std::string text;
    int32_t code;  // the library's
};

/// As much as the target can take, by the converter that the third argument may name.
NativeResult convert_native(BuiltinCall& call, const Conversion& conversion, std::string_view source, size_t limit) {
    const mir_symbol& target = call.arg(0);
    // The string gets its full size first, because the converter writes into its bytes. When
    // importing, a string target of 20 bytes gives a buffer of 20, one of 5000 gives 4096, and a
    // target that is no string gets the whole limit.
    std::string text(target.has(sym::STRING) ? std::min(mir_symbol_length(target), limit) : limit, '\0');
    // This must be a named object that stands before the conversion: it lives until the function
    // returns, whereas a temporary would be gone at the end of its own line.
    const ConverterScope converter(converter_arg(call, 2, TssGetCurrentConverterIndex()));
    const Converted converted = convert(conversion, source, text, 0);
    // An illegal sequence discards everything, while a full buffer keeps the part that was
    // written.
    text.resize(converted.result == kIllegalSequence ? 0 : converted.written);
    return {text, converted.result};
}

template <Escapes kEscapes>
BuiltinResult import_native(BuiltinCall& call) {
    NativeResult imported = convert_native(call, CirvantNativeToTss, call.string_arg(1), kMaxImported);
    // Escapes are decoded after the conversion, when the text is already in the internal encoding.
    // Export mirrors this order and escapes before it converts.
    if (translates(kEscapes) && !imported.text.empty()) {
        // The decoded length is what is stored: none when the text ends in an unfinished escape.
        std::string decoded;
        decoded.resize(al_unescape(imported.text, decoded));
        imported.text = std::move(decoded);
    }
    call.put_string(0, imported.text);
    // Only an illegal sequence is reported as a code, and the target is then empty. Otherwise the
    // length is counted from the text itself, since decoding escapes may have changed it from what
    // the library reported; a text cut off by a full buffer also gives its stored length.
    return call.return_long(imported.code == kIllegalSequence ? imported.code
                                                              : static_cast<int32_t>(imported.text.size()));
}

template <Escapes kEscapes>
BuiltinResult export_native(BuiltinCall& call) {
    constexpr int kHexadecimal = 16;
    std::string source(call.string_arg(1));
    // Escaping works on an owned copy of the argument, under the same limit as the conversion that
    // follows.
    if (translates(kEscapes)) source = al_escape(source, kEscapeKeepHighBytes + kHexadecimal, kMaxExported);
    const NativeResult exported = convert_native(call, CirvantTssToNative, source, kMaxExported);
    call.put_string(0, exported.text);
    // A full buffer is no error here: the answer is the length of the part that was stored. Every
    // other result of the library is passed on as it is, negative codes included.
    return call.return_long(exported.code == kBufferOverflow ? static_cast<int32_t>(exported.text.size())
                                                             : exported.code);
}

/// Straight into the target's own field.
Converted convert_in_place(BuiltinCall& call, const Conversion& conversion, std::span<char> target, int32_t options) {
    mir_clean_dirty(call.arg(1));
    std::string_view source = get_sval(call.arg(1));
    // Two ranges overlap when each starts before the other ends. With a target at 100 to 119, a
    // source of 5 bytes at 110 overlaps, since 110 < 120 and 100 < 115; one that starts at 120
    // does not.
    const bool overlaps =
        source.data() < target.data() + target.size() && target.data() < source.data() + source.size();
    // Without a copy, writing the target would overwrite source bytes not yet read, as when a
    // program passes one variable for both. The copy goes on the process's string stack, and the
    // length stays that of the source.
    if (overlaps) source = {call.process().cpu.strings.push(source).data(), source.size()};
    return convert(conversion, source, target, options);
}

/// So that nothing of an earlier, longer text shows behind the new one.
void end_text(mir_symbol& string, std::span<char> field, size_t length) {
    // A text of 4 bytes in a field of 10 has bytes 4 to 9 set to zero. A text that fills the field
    // has no rest to clear and gets no terminator.
    if (length < field.size()) std::ranges::fill(field.subspan(length), '\0');
    // The conversion wrote into the field directly and not through put_string, so the write has to
    // be made known here.
    mlsym_propagate_write(string);
}

// Applied only to the final result, because the steps before it still compare with the library's
// own codes. Lengths and other codes pass through unchanged.
int32_t unicode_result(int32_t code) {
    return code == kBufferOverflow ? kTargetFull : code == kIllegalSequence ? kMalformed : code;
}

BuiltinResult import_unicode(BuiltinCall& call, const Conversion& conversion, int32_t options) {
    const std::span<char> target = call.buffer_arg(0);
    // Without a usable target the call ends here, before the source is touched or anything is
    // written.
    if (call.failed()) return BuiltinResult::kFailed;
    Converted converted = convert_in_place(call, conversion, target, options);
    // Text is normalised after a full success and also when replacement characters were used;
    // after other negative codes it is stored as converted.
    if (converted.result >= 0 || converted.result == kReplacementUsed) {
        const int32_t length = TSSnormalize(target, converted.written);
        if (length >= 0) converted.written = length;
        // With 12 bytes written and 10 left after normalising, the result becomes 10. If
        // replacements were used, that code stays the result although the stored length is 10. A
        // failed normalisation overrides both, and the length written before it is kept.
        if (length < 0 || converted.result >= 0) converted.result = length;
    }
    // This runs after failures too, so a partly converted text is ended properly and its write
    // made known.
    end_text(call.arg(0), target, converted.written);
    return call.return_long(unicode_result(converted.result));
}

BuiltinResult export_unicode(BuiltinCall& call, const Conversion& conversion, int32_t options) {
    const std::span<char> target = call.buffer_arg(0);
    if (call.failed()) return BuiltinResult::kFailed;
    // Export does not normalise, so the library's count of bytes written is already the final
    // length.
    const Converted converted = convert_in_place(call, conversion, target, options);
    end_text(call.arg(0), target, converted.written);
    return call.return_long(unicode_result(converted.result));
}

int32_t byte_order_arg(BuiltinCall& call) {
    // The mask lets through only the byte order bits, so the program's argument cannot switch on
    // other conversion options.
    return call.long_arg_or(2, kConvertBigEndian) & kConvertByteOrderMask;
}

int32_t exchange_arg(BuiltinCall& call) {
    // Any value but 0 selects the exchange form, so the program's number itself never reaches the
    // options.
    return call.long_arg_or(2, 0) != 0 ? kConvertForExchange : 0;
}

BuiltinResult import_utf16(BuiltinCall& call) {
    return import_unicode(call, CirvantUtf16BytesToTss, byte_order_arg(call));
}

BuiltinResult export_utf16(BuiltinCall& call) {
    return export_unicode(call, CirvantTssToUtf16Bytes, byte_order_arg(call));
}

BuiltinResult import_utf8(BuiltinCall& call) {
    return import_unicode(call, CirvantUtf8ToTss, exchange_arg(call));
}

BuiltinResult export_utf8(BuiltinCall& call) {
    return export_unicode(call, CirvantTssToUtf8, exchange_arg(call));
}

/// Returns the position of the first character that was blanked, or 0.
template <int32_t (*Clean)(std::span<char>)>
BuiltinResult clean(BuiltinCall& call) {
    const std::span<char> field = call.buffer_arg(0);
    // An empty field is answered before Clean is called, and no write is made known for it.
    if (field.empty()) return call.return_long(0);
    const int32_t position = Clean(field);
    // Clean works on the variable's own bytes, so the write must be made known after it, whatever
    // position it found.
    mlsym_propagate_write(call.arg(0));
    return call.return_long(position);
}

BuiltinResult coerce_to_single_bytes(BuiltinCall& call) {
    // The default converter follows the store mode: the store's own converter when TSSis_utft
    // holds, else the current one. An explicit second argument overrides both. The scope has to be
    // open before the text is converted.
    const ConverterScope converter(
        converter_arg(call, 1, TSSis_utft() ? TSSstore_converter() : TssGetCurrentConverterIndex()));
    const std::optional<std::string> text = TSSmbs_to_native_sb(call.string_arg(0), false);
    // On failure the variable keeps its old text, because nothing is put into it before this test.
    if (!text) return call.return_long(-1);
    call.put_string(0, *text);
    return call.return_long(static_cast<int32_t>(text->size()));
}

template <bool kMultibyte>
BuiltinResult cast(BuiltinCall& call) {
    // The bytes stay the same in both directions; only the multibyte mark on the result differs.
    return call.return_string(call.string_arg(0), kMultibyte);
}

BuiltinResult character_of_code(BuiltinCall& call) {
    const auto code = static_cast<tss_char>(call.long_arg(0));
    const std::string bytes = byte_form(code);
    // The result is marked multibyte only when the code is not a single byte and its bytes really
    // begin with a lead byte. A code such as 65 therefore gives a plain string.
    return call.return_string(bytes, !is_single_byte(code) && starts_with_lead(bytes));
}

constexpr std::string_view kNative = "[long] (ref string target(), const string source(), [long converter])";
constexpr std::string_view kUtf16 = "[long] (ref string target(), const string source(), [long order])";
constexpr std::string_view kUtf8 = "[long] (ref string target(), const string source(), [long exchange])";

// The raw and the escaping variants share one template, so a change to import_native or
// export_native affects both.
constexpr builtin_entry kConversionBuiltins[] = {
    {"mb.import$", import_native<Escapes::kTranslate>, kNative,
     "mb.import$(target, source, [converter]) converts text of the native character set (escapes decoded) into the "
     "internal encoding in the target; its length, or a negative code."},
    {"mb.export$", export_native<Escapes::kTranslate>, kNative,
     "mb.export$(target, source, [converter]) converts internal text into the native character set (unmappable "
     "characters as escapes) in the target; its length, or a negative code."},
    {"mb.import.raw", import_native<Escapes::kKeep>, kNative, "As mb.import$, without the escapes."},
    {"mb.export.raw", export_native<Escapes::kKeep>, kNative, "As mb.export$, without the escapes."},
    {"uni.import", import_utf16, kUtf16,
     "Converts UTF-16 bytes into internal text in the target, normalised; its length, or a negative code."},
    {"uni.export", export_utf16, kUtf16,
     "Converts internal text into UTF-16 bytes in the target; their length, or a negative code."},
    {"utf8.import", import_utf8, kUtf8,
     "Converts UTF-8 into internal text in the target, normalised; its length, or a negative code."},
    {"utf8.export", export_utf8, kUtf8,
     "Converts internal text into UTF-8 in the target; its length, or a negative code."},
    {"mb.tss.clean$", clean<TSScheck_native_mbs>, "[long] (ref string text())",
     "The position of the first character of the text that is not valid internal text, 0 when there is none."},
    {"mb.ext.clean$", clean<TSSclean_native>, "[long] (ref string text())",
     "Cleans the native text in the variable of what its character set cannot hold; the conversion library's result."},
    {"mb.coerce.to.sb", coerce_to_single_bytes, "[long] (ref string text(), [long converter])",
     "Turns each four-byte character of the text in the variable into the native set's byte; the new length, or -1."},
    {"mb.cast$", cast<true>, "string (const string text())", "The text, marked as internal multibyte text."},
    {"mb.cast.to.str$", cast<false>, "string (const string text())", "The text, marked as a plain string."},
    {"mb.long.to.str$", character_of_code, "string (long code)", "The character of the code as text."},
};

}  // namespace

BuiltinFamily conversion_builtins() {
    return {"text conversion", kConversionBuiltins};
}

}  // namespace tarv::builtins
