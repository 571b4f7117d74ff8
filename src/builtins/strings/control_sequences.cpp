#include "builtins/strings/control_sequences.h"

#include <algorithm>

#include "text/escape.h"
#include "util/base64.h"
#include "util/bytes.h"

// The sequences that a program embeds in what it prints. Their receiver interprets them.

namespace tarv::builtins {
namespace {

// What follows an escape character.
constexpr uint32_t kFirstClear = 0x02;
constexpr uint32_t kCursorFirst = 0x09;
constexpr uint32_t kCursorSecond = 0x0B;
constexpr uint32_t kPrintColour = 0x13;
constexpr uint32_t kTab = 0x14;
constexpr uint32_t kPrintFont = 0x15;
constexpr uint32_t kDeleteLine = 0x17;
constexpr uint32_t kInsertLine = 0x18;
constexpr uint32_t kDeleteCharacter = 0x1A;
constexpr uint32_t kEndOfInsertion = 0x1C;
constexpr uint32_t kFirstSpecialFont = 0x20;
constexpr uint32_t kPrintPicture = 0x22;
constexpr uint32_t kFirstForeground = 0x30;
constexpr uint32_t kFirstBackground = 0x38;
constexpr uint32_t kSizedBarCode = 0x17;
constexpr uint32_t kPlainBarCode = 0x18;
constexpr uint32_t kLongBarCode = 0x19;
constexpr std::string_view kEndOfBarCode = "\x1B\x64\xFF";

/// Added to a number, so that it travels as a printable byte.
constexpr uint32_t kPrintable = ' ';
constexpr size_t kMaxCountedText = 0xFF - kPrintable;

/// Each is taken modulo 256.
std::string bytes_of(std::initializer_list<uint32_t> values) {
    return {values.begin(), values.end()};
}

uint32_t number_arg(BuiltinCall& call, int index) {
    return static_cast<uint32_t>(call.long_arg(index));
}

uint32_t counted(std::string_view text) {
    return static_cast<uint32_t>(text.size()) + kPrintable;
}

template <char kCharacter>
BuiltinResult run_of(BuiltinCall& call) {
    const int32_t count = std::max(call.long_arg_or(0, 1), 0);
    if (count > kMaxValueSize) return call.fail("Out of memory");
    const std::span<char> run = call.scratch(count);
    std::ranges::fill(run, kCharacter);
    return call.return_string({run.data(), run.size()});
}

template <uint32_t kFirst>
BuiltinResult selector_from(BuiltinCall& call) {
    return call.return_string(bytes_of({kEscape, kFirst + call.long_arg_or(0, 0)}));
}

template <uint32_t kSelector, uint32_t kOffset>
BuiltinResult selector_with_number(BuiltinCall& call) {
    return call.return_string(bytes_of({kEscape, kSelector, number_arg(call, 0) + kOffset}));
}

BuiltinResult code_feature(BuiltinCall& call) {
    return call.return_string(bytes_of({kFirstCodeFeature + number_arg(call, 0)}));
}

BuiltinResult cursor_position(BuiltinCall& call) {
    return call.return_string(
        bytes_of({kEscape, kCursorFirst, number_arg(call, 0), kEscape, kCursorSecond, number_arg(call, 1)}));
}

BuiltinResult tab(BuiltinCall& call) {
    constexpr int32_t kRadix = 64;
    constexpr uint32_t kZero = '!';
    const int32_t column = call.long_arg(0);
    return call.return_string(bytes_of({kEscape, kTab, kZero + column / kRadix, kZero + column % kRadix}));
}

BuiltinResult print_picture(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    if (text.size() > kMaxCountedText) return call.return_string("");
    return call.return_string(bytes_of({kEscape, kPrintPicture, counted(text)}).append(text));
}

/// Empty when the text is too long for the form that the number of arguments asks for.
std::string bar_code_head(BuiltinCall& call, std::string_view text) {
    constexpr uint32_t kLowBits = 0x3F;
    constexpr uint32_t kHighBits = 0xC0;
    const uint32_t type = number_arg(call, 0);
    const uint32_t height = number_arg(call, 1);
    if (call.argc() == 4) {
        std::string fields;
        for (const uint32_t field : {type, height, static_cast<uint32_t>(text.size()), number_arg(call, 3)}) {
            ByteWriter(fields).write<uint32_t>(field);
        }
        return bytes_of({kEscape, kLongBarCode}) + base64_encode_alloc(fields);
    }
    if (text.size() > kMaxCountedText) return {};
    if (call.argc() == 5) {
        return bytes_of({kEscape, kSizedBarCode, type + kPrintable, height + kPrintable, counted(text),
                         number_arg(call, 3) + kPrintable, number_arg(call, 4) + kPrintable});
    }
    return bytes_of({kEscape, kPlainBarCode, (type & kLowBits) + kPrintable, height + kPrintable, counted(text),
                     (type & kHighBits) + kPrintable});
}

BuiltinResult bar_code(BuiltinCall& call) {
    const std::string_view text = call.string_arg(2);
    std::string sequence = bar_code_head(call, text);
    if (!sequence.empty()) sequence.append(text).append(kEndOfBarCode);
    return call.return_string(sequence);
}

BuiltinResult insert_characters(BuiltinCall& call) {
    return call.return_string(bytes_of({kEscape, kEscape}).append(call.string_arg(0)) +
                              bytes_of({kEscape, kEndOfInsertion}));
}

BuiltinResult insert_line(BuiltinCall& call) {
    return call.return_string(bytes_of({kEscape, kInsertLine}).append(call.string_arg(0)));
}

constexpr builtin_entry kControlSequenceBuiltins[] = {
    {"bs$", run_of<'\b'>, "string ([long count])",
     "A run of backspaces (byte 8): count of them, 1 by default, none for a negative count."},
    {"fs$", run_of<'\f'>, "string ([long count])", "A run of form feeds (byte 12), counted as bs$."},
    {"ulmar$", run_of<'\f'>, "string ([long count])", "A run of form feeds (byte 12), counted as bs$."},
    {"lf$", run_of<'\n'>, "string ([long count])", "A run of line feeds (byte 10), counted as bs$."},
    {"cs$", selector_from<kFirstClear>, "string ([long part])",
     "The escape sequence ESC, n + 2 (ESC, 2 without an argument) for the receiver of the text."},
    {"cf$", code_feature, "string (long feature)", "The one byte n - 117."},
    {"cp$", cursor_position, "string (long first, long second)",
     "cp$(a, b) is the escape sequence that places the cursor at a and b."},
    {"fg$", selector_from<kFirstForeground>, "string (long colour)",
     "The escape sequence that chooses foreground colour n."},
    {"bg$", selector_from<kFirstBackground>, "string (long colour)",
     "The escape sequence that chooses background colour n."},
    {"sf$", selector_from<kFirstSpecialFont>, "string (long font)", "The escape sequence that chooses font n."},
    {"tab$", tab, "string (long column)", "The escape sequence that moves to column n."},
    {"pc$", selector_with_number<kPrintColour, kPrintable>, "string (long colour)",
     "The escape sequence ESC, 0x13, n + 32."},
    {"pf$", selector_with_number<kPrintFont, kPrintable>, "string (long font)",
     "The escape sequence ESC, 0x15, n + 32."},
    {"pp$", print_picture, "string (const string text())",
     "The escape sequence that carries the text (ESC, 0x22, its length + 32, the text); empty for a text of 224 bytes "
     "or more."},
    {"bc$", bar_code, "string (long type, long height, const string text(), [long first, long second])",
     "bc$(a, b, text, [c, [d]]) is the escape sequence that carries the text with its numbers, ending ESC, 0x64, 0xFF: "
     "with four arguments a Base64 header and any length, else empty for a text of 224 bytes or more."},
    {"delch$", selector_with_number<kDeleteCharacter, 0>, "string (long count)",
     "The escape sequence that deletes n characters."},
    {"deleteln$", selector_with_number<kDeleteLine, 0>, "string (long count)",
     "The escape sequence that deletes n lines."},
    {"insch$", insert_characters, "string (const string text())",
     "The escape sequence that inserts the text's characters."},
    {"insertln$", insert_line, "string (const string text())", "The escape sequence that inserts the text as a line."},
};

}  // namespace

BuiltinFamily control_sequence_builtins() {
    return {"control sequences", kControlSequenceBuiltins};
}

}  // namespace tarv::builtins
