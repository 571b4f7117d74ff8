/*
 * Turns variables, expressions and whole table records into text for the debugger's output window,
 * and pages that output. Printing starts in debug_print_expression, which either finds a symbol
 * and describes it, lists its elements or dumps its table, or else evaluates the text as an
 * expression. The line counter is passed by reference through nested calls, so that debug_pager
 * sees one continuous listing. The debugger's print_depth and printing_table tell nested calls
 * from the outermost one, and domain_buffer carries the enumeration domain to the formatting code.
 * Assignments are evaluated by the same route, and a few helpers write listings to files instead.
 */
#include "debug/debugger/printing.h"

#include <cstdlib>
#include <cstring>

#include "builtins/formatting/sprintf.h"
#include "debug/debugger/debugger.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/source_view.h"
#include "env/files/temporary_files.h"
#include "env/texts/data_languages.h"
#include "env/time/time_zone.h"
#include "expr/diagnostics.h"
#include "expr/evaluate.h"
#include "text/encoding.h"
#include "util/base64.h"
#include "util/strings.h"
#include "vm/expression_hooks.h"
#include "vm/objects/instance.h"
#include "vm/ports.h"
#include "vm/stack_traces.h"
#include "vm/symbol_texts.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/validity.h"
#include "vm/values/views.h"

namespace tarv::debugger {
namespace {

// One of these in the text sends it to the evaluator instead of the symbol lookup, so "a(3)" is
// evaluated while "a" is looked up.
constexpr std::string_view kExpressionCharacters = "()+-*\\&?:/<>=";
constexpr size_t kMaxNameCharacters = 1023;
constexpr size_t kMaxValueText = 8192;
constexpr size_t kMaxRawBytes = 8191;
constexpr size_t kMaxEscaped = 5120;
constexpr size_t kMaxElementValue = 4095;
constexpr size_t kLongString = 256;
// 16 bytes are 128 bits, and 22 Base64 characters of 6 bits each hold 132, the shortest length
// that fits them.
constexpr size_t kUuidLength = 22;
constexpr int32_t kSurveyPage = 66;
constexpr int32_t kSurveyPageEnd = 62;
// The literal is in two pieces because a hex escape takes in every hex digit after it: "\x1b0"
// would be read as one character code, not as escape and '0'.
constexpr std::string_view kEndAttributes =
    "\x1b"
    "0";
constexpr std::string_view kStartAttributes =
    "\x1b"
    "4";
constexpr int32_t kCloseKey = 1027;
constexpr int32_t kResizedKey = 65433;
constexpr int32_t kSplitUpKey = 65434;
constexpr int32_t kSplitDownKey = 65435;
constexpr int32_t kSplitStep = 5;
constexpr char kFunctionEmphasis = '\x8c', kEmphasisOff = '\x8b';
constexpr int32_t kResetWindow = 19;

// Set by debug_set_domain and read by enumeration_text. It keeps its value between calls, so
// kFormatDomain uses whichever domain was set last.
std::string domain_buffer;

DebugRecord* record() {
    return current_record();
}

// The upper ranges are the Latin-1 letters; 215 and 247, the multiplication and division signs,
// are left out. The unsigned parameter matters, as std::isalpha must not be given a negative
// value.
bool is_letter(uint8_t byte) {
    return std::isalpha(byte) || (byte >= 192 && byte <= 214) || (byte >= 216 && byte <= 246) || byte >= 248;
}

/// The escape mode of a format for strings, and whether it takes the whole declared length.
struct StringMode {
    EscapeMode mode = EscapeMode::kCarets;
    bool raw = false;
};

StringMode string_mode(int32_t format) {
    switch (format) {
        case kFormatHex: return {EscapeMode::kCarets, true};
        case kFormatHex8: return {EscapeMode::kHexControls, true};
        case kFormatBytes: return {EscapeMode::kAllHex, true};
        case kFormatOctal: return {EscapeMode::kAllOctal, true};
        // All other formats, such as the default and the UUID one, show control characters in
        // caret mode and stop at the first NUL.
        default: return {};
    }
}

std::string escaped(std::string_view bytes, const StringMode& mode) {
    const std::string text = debug_escape_text(bytes, mode.mode, mode.raw ? EscapeSource::kField : EscapeSource::kText);
    // The limit applies to the escaped text, not to the bytes: at most 5120 - 12 = 5108 characters
    // are kept, without the quotes that string_text adds.
    return text.substr(0, kMaxEscaped - 12);
}

/// "12345678-1234-..." for a text of 22 Base64 characters and blanks, else nothing.
std::optional<std::string> uuid_of(std::string_view text) {
    // Trailing blanks are accepted, since a fixed-length field may be padded with them, but the
    // rest must be exactly 22 characters.
    if (text.size() < kUuidLength || without_trailing_blanks(text).size() != kUuidLength) return std::nullopt;
    // 24 Base64 characters decode to at most 18 bytes, so the buffer fits the padded text.
    std::array<char, 18> bytes{};
    std::string padded(text.substr(0, kUuidLength));
    // Base64 works in groups of four characters; two padding signs bring 22 up to 24.
    padded.append("==");
    if (base64_decode(padded, bytes) < 16) return std::nullopt;
    const auto at = [&](size_t index) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[index])); };
    // The first three groups are stored low byte first: bytes 78 56 34 12 print as 12345678. The
    // last eight bytes are printed in the order they are stored.
    return formatted("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24,
                     at(4) | at(5) << 8, at(6) | at(7) << 8, at(8), at(9), at(10), at(11), at(12), at(13), at(14),
                     at(15));
}

// The value is passed twice because the format reads it through two conversions, %u and %U.
std::string date_text(int32_t value, bool utc) {
    if (utc) {
        // The zone name is a shared setting that the formatting reads, so it is copied, switched
        // to UTC for this one call and then put back. Without the last step, later local times
        // would come out in UTC.
        const std::string zone = tz_zone_name();
        tz_set_zone_name("UTC");
        std::string text = builtins::mir_sprintf("%u(%02d %H %04Y) %U(%02H%x%02m%x%02s) UTC", {value, value});
        tz_set_zone_name(zone);
        return text;
    }
    return builtins::mir_sprintf("%u(%02d %H %04Y) %U(%02H%x%02m%x%02s) %s",
                                 {value, value, std::string_view(tz_zone_name())});
}

std::string enumeration_text(int32_t value) {
    // Zero is answered before the lookup, so it reads as uninitialized whatever the domain is.
    if (value == 0) return "enum not initialized";
    constexpr size_t kPackageCode = 2;
    const std::optional<std::string> keyword =
        ports().database ? ports().database->enum_keyword(domain_buffer, value) : std::nullopt;
    // The first two characters of the domain are dropped from the output, so a name must be longer
    // than that to leave anything: domain "ppcolor" with keyword "red" gives "color.red".
    if (!keyword || domain_buffer.size() <= kPackageCode) {
        return formatted("value not in domain '%s', or domain doesn't exist", domain_buffer.c_str());
    }
    return formatted("%s.%s", domain_buffer.substr(kPackageCode).c_str(), keyword->c_str());
}

// Keeps the decimal value beside each converted one: 255 gives "0xff (255)", "0x000000ff (255)" or
// "0377 (255)". The casts make a negative number show its bit pattern, so -1 is "0xffffffff (-1)".
// Formats without a case here give the plain decimal number.
std::string long_text(int32_t value, int32_t format) {
    const std::string number = std::to_string(value);
    switch (format) {
        case kFormatHex: return formatted("0x%x (%s)", static_cast<uint32_t>(value), number.c_str());
        case kFormatHex8: return formatted("0x%08x (%s)", static_cast<uint32_t>(value), number.c_str());
        case kFormatOctal: return formatted("0%o (%s)", static_cast<uint32_t>(value), number.c_str());
        case kFormatUtc: return formatted("%s (%d)", date_text(value, true).c_str(), value);
        case kFormatLocalTime: return formatted("%s (%d)", date_text(value, false).c_str(), value);
        case kFormatDomain: return formatted("%d (%s) ", value, enumeration_text(value).c_str());
        default: return number;
    }
}

std::string double_text(double value, int32_t format, const std::string& plain) {
    // The test needs the format codes from kFormatHex to kFormatOctal to be consecutive; formats
    // outside that range get the plain text.
    if (format < kFormatHex || format > kFormatOctal) return plain;
    uint64_t bits = 0;
    // memcpy reads the bits without breaking the aliasing rules. The low word is printed first, so
    // 1.0 shows as 00000000 3ff00000.
    std::memcpy(&bits, &value, sizeof bits);
    return formatted("%-40.20g %08x %08x (%s)", value, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32),
                     plain.c_str());
}

std::string string_text(std::string_view bytes, int32_t format, bool raw_length) {
    const StringMode mode = string_mode(format);
    // A raw format shows every byte it is given, including NULs and what follows them; the others
    // end at the first NUL.
    const std::string_view shown = mode.raw && raw_length ? bytes : up_to_nul(bytes);
    std::string text = "\"" + escaped(shown, mode.raw ? mode : StringMode{}) + "\"";
    if (format == kFormatUuid) {
        // A text that does not decode as a UUID simply keeps its quoted form, with nothing added.
        if (const std::optional<std::string> uuid = uuid_of(up_to_nul(bytes))) text += " (\"" + *uuid + "\")";
    }
    return text;
}

/// The text of one value, without its name.
std::string value_of(const mir_symbol& value, int32_t format) {
    // Tested before LONG, so a symbol that carries both flags shows as true or false rather than
    // as a number.
    if (value.has(sym::BOOLEAN)) {
        const int32_t number = get_lval(value);
        return formatted("%s (%d)", number ? "true" : "false", number);
    }
    if (value.has(sym::LONG)) return long_text(get_lval(value), format);
    if (value.has(sym::DOUBLE)) {
        return double_text(get_dval(value), format, get_bounded_text(value, kMaxValueText, kCutSilently));
    }
    if (!value.contents) return "";
    const StringMode mode = string_mode(format);
    // Raw formats read the field itself, up to 8191 bytes, because they must also show what lies
    // behind a NUL. The other formats take the text from get_text.
    const std::string_view field(value.contents, std::min<size_t>(value.length, kMaxRawBytes));
    return string_text(mode.raw ? field : get_text(value), format, true);
}

// Decides which values debug_print_elements leaves out. A string is empty when only blanks come
// before its first NUL; another value is empty when its text has no character but '0', so "0" is
// left out and "10" is shown. A symbol without contents is empty too.
bool is_empty_value(const mir_symbol& value) {
    if (!value.contents) return true;
    if (value.has(sym::STRING)) return without_trailing_blanks(up_to_nul(get_text(value))).empty();
    const std::string text = get_bounded_text(value, kMaxValueText, kCutSilently);
    return text.find_first_not_of('0') == std::string::npos;
}

/// A value of 4095 characters or more is cut there, within its quotes, and marked.
std::string cut_value(std::string text, bool quoted) {
    // The limit counts characters between the quotes. A quoted text of 4097 holds 4095 characters,
    // so it is resized to 4096, the opening quote and those characters, and then gets a new
    // closing quote and the mark.
    const size_t quotes = quoted ? 2 : 0;
    if (text.size() < kMaxElementValue + quotes) return text;
    text.resize(kMaxElementValue + quotes / 2);
    if (quoted) text += '"';
    return text + " ...";
}

std::string element_name(const mir_symbol& array, std::span<const int32_t> counts, size_t index) {
    std::vector<std::string> subscripts(counts.size());
    // Takes the flat index apart from the last dimension to the first, so the last subscript
    // changes fastest, and adds 1 as subscripts start there. With counts 2 and 3, index 4 gives 4
    // % 3 + 1 = 2, then 4 / 3 = 1 and 1 % 2 + 1 = 2, so the name ends in "(2,2)".
    for (size_t level = counts.size(); level-- > 0; index /= static_cast<size_t>(counts[level])) {
        subscripts[level] = std::to_string(index % static_cast<size_t>(counts[level]) + 1);
    }
    return formatted("%s(%s)", array.name, join(subscripts, ",").c_str());
}

}  // namespace

// Lists a symbol's elements, treating a symbol that is no array as one element. Any pager answer
// but kPagerPrint ends the listing at once and is returned. The end attributes are then not
// written here; the outermost debug_print_expression writes them.
PagerAnswer debug_print_elements(const mir_symbol& symbol, int32_t& counter, int32_t format) {
    if (!symbol.contents) {
        const std::string text = formatted("  %s based and null", symbol.name);
        const PagerAnswer answer = debug_pager(counter, static_cast<int32_t>(text.size()));
        if (answer != kPagerPrint) return answer;
        debug_write_output(std::string(kStartAttributes) + text + std::string(kEndAttributes));
        return kPagerPrint;
    }
    debug_write_output(kStartAttributes);
    std::vector<int32_t> counts = symbol.has(sym::ARRAY) ? symbol_dimensions(symbol) : std::vector<int32_t>{};
    // For strings the last dimension is not a subscript of the array; left in, element_name would
    // show one subscript too many.
    if (symbol.has(sym::STRING) && !counts.empty()) counts.pop_back();
    const size_t count = symbol.has(sym::ARRAY) ? element_count(symbol) : 1;
    // The raw formats list empty values as well; the others skip them, which keeps sparse arrays
    // short.
    const bool all = format >= kFormatHex && format <= kFormatOctal;
    bool shown = false;
    for (size_t index = 0; index < count; ++index) {
        const mir_symbol element = symbol.has(sym::ARRAY) ? array_element(symbol, index) : symbol;
        const std::string name = symbol.has(sym::ARRAY) ? element_name(symbol, counts, index) : symbol.name;
        const int languages = mir_is_ml_symbol(element) ? al_available_lang_count() : 1;
        for (int language = 0; language < languages; ++language) {
            // A copy, so that pointing it at the data of one language below leaves the element as
            // it was for the next round.
            mir_symbol value = element;
            std::string shown_name = name;
            if (mir_is_ml_symbol(element)) {
                value.contents = mir_symbol_data_lang(element, language);
                value.length = static_cast<uint32_t>(mir_symbol_length(element));
                value.flags &= ~sym::TSS_STRING;
                // The inner escape pairs 27 '4' and 27 '0' are the same sequences as
                // kStartAttributes and kEndAttributes. 'C' marks the current data language.
                shown_name = formatted(
                    "%s %c%c%s %c[%s][%d]%c%c", name.c_str(), 27, '4', std::string(al_lang_code(language)).c_str(),
                    language == current_data_language() ? 'C' : ' ', mlsym_lang_name(element, language).c_str(),
                    mlsym_slot_flagged(element, language) ? 1 : 0, 27, '0');
            }
            if (!all && is_empty_value(value)) continue;
            const std::string text = cut_value(value_of(value, format), value.has(sym::STRING));
            // The extra 20 stands for the name column: 17 characters for the name and 3 for " = ".
            const PagerAnswer answer = debug_pager(counter, static_cast<int32_t>(text.size()) + 20);
            if (answer != kPagerPrint) return answer;
            debug_write_output(formatted("\n\r %-17s = %s", shown_name.c_str(), text.c_str()));
            shown = true;
        }
    }
    // Reached without output when every value was empty and skipped, so the user still gets an
    // answer.
    if (!shown) {
        debug_write_output(formatted("\r\n%s '%s' is empty", symbol.has(sym::ARRAY) ? "Array" : "String", symbol.name));
    }
    debug_write_output(kEndAttributes);
    return kPagerPrint;
}

namespace {

void describe(const mir_symbol& symbol, std::string_view text, int32_t format) {
    std::string line = formatted("\n\r %s", std::string(text).c_str());
    if (format == kFormatDescribeLength) {
        int32_t length = static_cast<int32_t>(symbol.length);
        if (mir_is_ml_symbol(symbol) && data_languages_active()) length -= 12;
        line += formatted("[length %d]", length);
    }
    if (symbol.has(sym::ARRAY) || symbol.has(sym::STRING)) {
        line += "(";
        if (symbol.has(sym::STRING)) {
            line += formatted(
                "%d,", static_cast<int32_t>(mir_is_ml_symbol(symbol) ? mir_symbol_length(symbol) : symbol.length));
        }
        if (symbol.has(sym::ARRAY)) {
            std::vector<int32_t> counts = symbol_dimensions(symbol);
            if (symbol.has(sym::STRING) && !counts.empty()) counts.pop_back();
            for (const int32_t count : counts) line += formatted("%d,", count);
        }
        // Each number above is followed by a comma. The backspace moves onto the last one and the
        // parenthesis overwrites it, so a string of 30 in an array of 10 reads "(30,10)" on the
        // screen.
        line += "\b)";
    }
    // Eleven octal digits are enough for 32 bits, so the flags line up from one symbol to the
    // next.
    line += formatted("     flags: %011o (%s)", symbol.flags, mir_symbol_flag_names(symbol.flags).c_str());
    debug_write_output(line);
}

/// Whether the text has an operator or a parenthesis; a multibyte character is one character, whatever its bytes.
bool has_expression_character(std::string_view text) {
    while (!text.empty()) {
        const std::optional<tss_string> next = TSSmbs_next(text);
        // When no next character is reported, the rest of the text counts as one character and the
        // loop ends after it.
        const size_t length = next ? static_cast<size_t>(next->data() - text.data()) : text.size();
        // Only single-byte characters are compared, since a later byte of a multibyte character
        // may have the same value as an operator.
        if (length <= 1 && kExpressionCharacters.find(text.front()) != std::string_view::npos) return true;
        // Removing at least one byte guarantees that the loop ends.
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return false;
}

/// A long that holds the handle of a table, or the main table's.
bool is_table_variable(const mir_symbol& symbol) {
    return (symbol.has(sym::LONG) && symbol.has(sym::TABLE)) || std::string_view(symbol.name) == "tmain";
}

// Lines logged during evaluation go to the message window, even when values are being listed in
// the stack's.
void debug_output_hook_window(std::string_view line) {
    debug_write("\n\r " + std::string(line));
}

/// Evaluates the text under the debugger's scope; the kind of result, or nothing when it failed.
std::optional<ExprValueKind> evaluate(std::string_view text, int32_t format, std::string& result, int32_t& number,
                                      double& real) {
    // The evaluator reads these settings from shared state, so each old value is kept and put back
    // at the end. Raw strings are only ever switched on here: if the caller already had them on,
    // they stay on.
    const bool was_debugger = std::exchange(expression_scope().as_debugger, true);
    const bool raw = format >= kFormatHex && format <= kFormatBytes;
    const bool was_raw = std::exchange(expression_scope().raw_strings, expression_scope().raw_strings || raw);
    const ExprLogHook previous = yy_set_log_hook(debug_output_hook_window);
    std::optional<ExprValueKind> kind;
    {
        // The inner block destroys the expression while the hook and the scope settings are still
        // in force; they are put back only afterwards.
        const Expression expression(text);
        if (expression.get()) {
            // Evaluated once only: the expression may assign.
            kind = yy_eval_string(expression.get(), result);
            // The evaluator delivers its result as text, and the number is read back from that.
            if (*kind == ExprValueKind::kInteger)
                number = static_cast<int32_t>(std::strtol(result.c_str(), nullptr, 10));
            if (*kind == ExprValueKind::kReal) real = std::strtod(result.c_str(), nullptr);
            // An error during evaluation withdraws the kind even though result may already be
            // filled, so callers must test the kind before they use any of the outputs.
            if (expr_err() != 0) kind.reset();
        }
    }
    yy_set_log_hook(previous);
    expression_scope().raw_strings = was_raw;
    expression_scope().as_debugger = was_debugger;
    return kind;
}

void print_value(const mir_symbol* symbol, std::string_view text, int32_t format) {
    const std::string name(text);
    // Reads a string variable straight from its field, so that bytes behind a NUL are shown too.
    // Octal depends on this path: evaluate does not turn on raw strings for it.
    if (symbol && symbol->has(sym::STRING) && format >= kFormatHex && format <= kFormatOctal && symbol->contents) {
        return debug_write_output(formatted("\n\r %s = %s", name.c_str(), value_of(*symbol, format).c_str()));
    }
    std::string result;
    int32_t number = 0;
    double real = 0;
    const std::optional<ExprValueKind> kind = evaluate(text, format, result, number, real);
    // Prints no value after a failed evaluation; what the evaluator logged has already gone to the
    // message window through the hook.
    if (!kind) return;
    // The evaluator has no separate kind for booleans here, so only the symbol can tell that the
    // number should be shown as true or false.
    if (symbol && symbol->has(sym::BOOLEAN)) {
        return debug_write_output(formatted("\n\r %s = %s (%d)", name.c_str(), number ? "true" : "false", number));
    }
    switch (*kind) {
        case ExprValueKind::kInteger:
            if (format == kFormatDefault || format == kFormatDescribe || format == kFormatDescribeLength ||
                format == kFormatBytes || format == kFormatUuid) {
                return debug_write_output(formatted("\n\r %s = %d", name.c_str(), number));
            }
            return debug_write_output(formatted("\n\r %s = %s", name.c_str(), long_text(number, format).c_str()));
        case ExprValueKind::kReal:
            return debug_write_output(
                formatted("\n\r %s = %s", name.c_str(), double_text(real, format, result).c_str()));
        case ExprValueKind::kString: {
            // An evaluated string has no octal form and falls back to the default one.
            const int32_t string_format = format == kFormatOctal ? kFormatDefault : format;
            return debug_write_output(
                formatted("\n\r %s = %s", name.c_str(), string_text(result, string_format, true).c_str()));
        }
    }
}

}  // namespace

// The code is the letter's position plus 1, so 'd' gives 1, 'x' 3, 'X' 4 and 'c' 10. Moving or
// inserting a letter changes the codes of those after it. An unknown letter gives -1.
int32_t debug_format_of(char letter) {
    constexpr std::string_view kLetters = "dDxXboulgc";
    const size_t found = kLetters.find(letter);
    return found == std::string_view::npos ? -1 : static_cast<int32_t>(found) + 1;
}

// Only the first 14 characters are kept. The setting lasts until the next call, also across
// separate print commands.
void debug_set_domain(std::string_view domain) {
    domain_buffer = std::string(domain.substr(0, 14));
}

// Finds the symbol that a text begins with. In "-count(3):=5" the sign is skipped, the name looked
// up is "count" and the display name is "count(3)". The result is null when no name is left, when
// there is no process or when the lookup finds nothing.
mir_symbol* debug_parse_symbol(std::string_view text, std::string* display_name) {
    text = text.substr(0, kMaxNameCharacters);
    // Signs are skipped up to the name: a multibyte character may start one, a byte of the upper half only when a
    // letter.
    while (!text.empty()) {
        const auto byte = static_cast<uint8_t>(text.front());
        const std::optional<tss_string> next = TSSmbs_next(text);
        const bool multibyte = next && next->data() - text.data() > 1;
        if (is_letter(byte) || std::isdigit(byte) || byte == '_' || multibyte) break;
        text.remove_prefix(1);
    }
    const size_t end = text.find_first_of(" (,:");
    const std::string_view name = text.substr(0, end);
    // Filled before any of the null returns below, so the caller gets the display name even when
    // the symbol is unknown.
    if (display_name) *display_name = std::string(text.substr(0, text.find(':')));
    if (name.empty()) return nullptr;
    mir_process* const process = the_debugger().current_state ? the_debugger().current_state->process : nullptr;
    if (!process) return nullptr;
    // Makes the debugged process the current one for the lookup; the scope ends when the function
    // returns.
    CurrentProcessScope current(*process);
    return debug_lookup_symbol(debug_lower_case(name));
}

// Prints one variable or expression and returns the length of the text, whether or not a value
// could be shown. It calls itself indirectly: a table variable goes to debug_dump_table, which
// prints each column through here. The print depth tells the two cases apart.
int32_t debug_print_expression(std::string_view text, int32_t format, int32_t* counter) {
    DebugRecord* const debugged = record();
    DebuggerScreen* const screen = the_debugger().screen;
    if (debugged && debugged->separate_stack && debugged->stack_window && screen) {
        screen->map_window(debugged->stack_window);
        screen->raise_window(debugged->stack_window);
    }
    ++the_debugger().print_depth;
    int32_t own_counter = 0;
    // A nested call goes on with the caller's count, so "More ?" comes after a full window and not
    // anew for each column; without a counter the count starts at 0.
    int32_t& lines = counter ? *counter : own_counter;
    const bool expression = has_expression_character(text);
    mir_symbol* const symbol = expression ? nullptr : debug_parse_symbol(text);
    bool done = false;
    if (symbol) {
        if (!is_valid_symbol(*symbol, ReportFault::kNo, CheckBase::kNo)) {
            debug_write_output("\n\rERROR: symbol is invalid\n\r");
        }
        // A table field of an enumeration shows its value by name.
        if (symbol->has(sym::DD_NAME) && format != kFormatDomain && ports().database) {
            if (const std::optional<std::string> domain = ports().database->enum_domain_of_field(symbol->name)) {
                debug_set_domain(*domain);
                format = kFormatDomain;
            }
        }
        if (format == kFormatDescribe || format == kFormatDescribeLength) {
            // The columns come first and the handle's own description after them.
            if (is_table_variable(*symbol)) debug_dump_table(*symbol, format, lines);
            describe(*symbol, text, format);
            // Long strings, multi-language fields and arrays may fill many lines, so they go
            // through the paged listing. Shorter strings drop through to print_value.
            done = true;
        } else if ((symbol->has(sym::STRING) && symbol->length > kLongString) || mir_is_ml_symbol(*symbol) ||
                   symbol->has(sym::ARRAY)) {
            // Only the outermost call adds the blank line; a column inside a table dump must not.
            if (the_debugger().print_depth == 1) debug_write_output("\n\r");
            debug_print_elements(*symbol, lines, format);
            done = true;
        } else if (is_table_variable(*symbol)) {
            debug_dump_table(*symbol, format, lines);
            done = true;
        }
    }
    // Reached for expressions, for names without a symbol and for simple variables. The symbol may
    // be null here.
    if (!done) print_value(symbol, text, format);
    if (debugged && screen) screen->flush(debug_output_window());
    // The floor of 0 holds even if the depth was reset while this call was running.
    the_debugger().print_depth = std::max(0, the_debugger().print_depth - 1);
    if (the_debugger().print_depth == 0) debug_write_output(kEndAttributes);
    return static_cast<int32_t>(text.size());
}

void debug_dump_table(const mir_symbol& symbol, int32_t format, int32_t& counter) {
    Debugger& debugger = the_debugger();
    // A column that is itself a table variable would lead back here through
    // debug_print_expression; the flag stops that recursion. Without a debugged state there is no
    // process to ask.
    if (debugger.printing_table || !debugger.current_state) return;
    const int32_t handle = get_lval(symbol);
    mir_process& process = *debugger.current_state->process;
    const std::optional<DatabasePort::TableDescription> table =
        ports().database ? ports().database->describe_table(process, handle) : std::nullopt;
    if (!table) return debug_write_output(formatted("\n\r Cannot dump table with id %d", handle));
    // Set only once the table is known, so that the returns above cannot leave it on and block
    // later dumps.
    debugger.printing_table = true;
    debug_write_output("\n\r");
    debug_write_output(
        formatted("\n\rTable: %c%s%c%c%c", kFunctionEmphasis, table->name.c_str(), kEmphasisOff, 27, '4'));
    for (const DatabasePort::TableColumn& column : table->columns) {
        // Columns for which the program has no symbol are passed over without a line.
        if (!debug_parse_symbol(column.field)) continue;
        if (format == kFormatDescribeLength) {
            const std::string line = formatted("\n\r %c%s%c   domain: %s", kFunctionEmphasis, column.field.c_str(),
                                               kEmphasisOff, column.domain.c_str());
            // Leaves the loop rather than the function, so that printing_table is still cleared at
            // the end.
            if (debug_pager(counter, static_cast<int32_t>(line.size())) != kPagerPrint) break;
            debug_write_output(line);
        } else {
            if (debug_pager(counter, static_cast<int32_t>(column.field.size()) + 20) != kPagerPrint) break;
            // Passing the counter keeps the columns in one paged listing.
            debug_print_expression(column.field, format, &counter);
        }
    }
    // The pager moves the cursor and prompts in this window, so it is put back to its start once
    // the listing is over.
    if (DebuggerScreen* const screen = debugger.screen; screen && debug_output_title() != 0) {
        screen->move_cursor(debug_output_title(), 0, 0);
        screen->change_window(debug_output_title(), kResetWindow);
        screen->flush(debug_output_title());
    }
    debugger.printing_table = false;
}

// Gives 0 when the dictionary was written, and -1 without a database, without a spool file or when
// the dump failed. The file is closed either way, and its name stays in the record.
int debug_dump_dictionary() {
    if (!ports().database) return -1;
    std::FILE* const file = debug_spool_open();
    if (!file) return -1;
    const bool written =
        ports().database->dump_dictionary([&](std::string_view line) { debug_print_line(file, line); });
    std::fclose(file);
    return written ? 0 : -1;
}

// Writes exactly the bytes of the view and adds no line end; the caller supplies it.
void debug_print_line(std::FILE* file, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), file);
}

// Runs an assignment by evaluating the whole text, so the part before ":=" is parsed only to check
// the name and to show it. For "count(3) := 5" the symbol is "count" and the line shows
// "count(3)". The result is -1 only for an unknown name; a failed evaluation gives 0 and prints no
// assignment line.
int debug_assign(std::string_view text) {
    std::string display_name;
    mir_symbol* const symbol = debug_parse_symbol(text.substr(0, text.find(":=")), &display_name);
    if (!symbol) {
        debug_message_local(text, 0, kUnknownIdentifier);
        return -1;
    }
    std::string result;
    int32_t number = 0;
    double real = 0;
    // What the assignment gave, not the variable: for an element the variable is the whole array.
    if (!evaluate(text, kFormatDefault, result, number, real)) return 0;
    // The display name runs up to the colon, so it may end in the blanks before ":=".
    const std::string name(trim(display_name));
    const std::string value = result.substr(0, kMaxValueText);
    if (symbol->has(sym::STRING)) {
        debug_write(formatted("\n\r Assignment: %s to \"%s\"", name.c_str(), value.c_str()));
    } else {
        debug_write(formatted("\n\r Assignment: %s to %s", name.c_str(), value.c_str()));
    }
    return 0;
}

// Decides whether a block of the given length may be printed, and asks the user when the window is
// full. The counter holds the rows used since the last prompt and is updated here, before the
// caller prints. Callers print only on kPagerPrint.
PagerAnswer debug_pager(int32_t& counter, int32_t length) {
    DebugRecord* const debugged = record();
    DebuggerScreen* const screen = the_debugger().screen;
    // Where nobody can be asked, everything is printed and the counter stays as it was.
    if (!debugged || debugged->remote() || !screen || debugged->message_window == 0) return kPagerPrint;
    const bool to_stack = debugged->separate_stack && debugged->stack_message_window;
    // The lower bound of 1 keeps the division below valid when no width is known.
    const int32_t width = std::max(1, to_stack ? debugged->stack_message_columns : debugged->message_columns);
    const int32_t rows = to_stack ? debugged->stack_message_rows : debugged->message_rows;
    // Estimates the rows with wrapping: 200 characters in 80 columns give 200 / 80 + 1 = 3.
    const int32_t height = length / width + 1;
    const int32_t prompt = debug_output_title();
    // A block taller than the window is printed unasked on a fresh page, as a prompt before it
    // would gain no room.
    if (counter == 0 && height > rows - 2) {
        counter = height;
        return kPagerPrint;
    }
    // With 24 rows, a counter of 20 and a height of 2 give 22, which is below 23, so the block is
    // printed. A height of 3 gives 23 and leads to the prompt.
    if (counter + height < rows - 1) {
        counter += height;
        screen->move_cursor(prompt, to_stack ? 0 : 1, 0);
        screen->clear_to_end_of_line(prompt);
        return kPagerPrint;
    }
    // Brings the lines printed so far onto the screen before the user is asked about more.
    screen->flush(debug_output_window());
    screen->move_cursor(prompt, to_stack ? 0 : 1, 0);
    screen->print(prompt, "  More ? ");
    screen->clear_to_end_of_line(prompt);
    screen->raise_window(debugged->message_window);
    const int32_t key = screen->read_key(*debugged->state.process, prompt, "y", "KF");
    debugged->clear_input = true;
    if (key == 'y' || key == 'x') {
        // A new page begins with the block that was held back, so its rows are counted already.
        // This is also done for 'x', where the caller gets kPagerSkip and does not print it.
        counter = height;
        return key == 'y' ? kPagerPrint : kPagerSkip;
    }
    if (key == kCloseKey && to_stack) screen->hide_window(debugged->stack_window);
    if (key == kResizedKey || key == kSplitUpKey || key == kSplitDownKey) {
        // Splitting up passes +5, splitting down -5 and a plain resize 0. The listing then stops,
        // because the rows and columns read above may no longer hold.
        debug_relayout(*debugged, key == kSplitUpKey ? kSplitStep : key == kSplitDownKey ? -kSplitStep : 0);
        debugged->repeat_input = true;
    }
    return kPagerStop;
}

// Writes one line of a paged listing, where lines counts everything in the file so far, headings
// and padding included. Each call must pass a single line, as it is counted as one. A heading
// needs a current state with a process.
void debug_survey_write(std::FILE* file, std::string_view line, int32_t& lines) {
    // True at 0 and at each multiple of 66, where a page starts; the page number is 0 / 66 + 1 =
    // 1, then 66 / 66 + 1 = 2. The heading and its blank line take two lines.
    if (lines % kSurveyPage == 0) {
        const mir_process* const process = the_debugger().current_state->process;
        const std::string main = process->instances.empty() ? "" : process->instances.front()->name();
        std::fprintf(file, "survey of variables in program %s, page %d\n\r\n\r", main.c_str(), lines / kSurveyPage + 1);
        lines += 2;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    ++lines;
    // The 61st line of a page brings the count from 62 to 63, so three empty lines follow up to 66
    // and the next call starts a new page.
    if (lines % kSurveyPage > kSurveyPageEnd) {
        while (lines % kSurveyPage != 0) {
            std::fputs("\n\r", file);
            ++lines;
        }
    }
}

// Opens a temporary file for the record's output; the caller closes it. A record has one at a
// time, so null is returned while a spool name is still set, and also when the file cannot be
// made.
std::FILE* debug_spool_open() {
    DebugRecord* const debugged = record();
    if (!debugged || debugged->spool_file_name) return nullptr;
    const std::optional<std::string> name = creat_tmp_file(std::nullopt, "dbg", debugged->state.process->pid);
    if (!name) return nullptr;
    std::FILE* const file = std::fopen(name->c_str(), "w");
    // The name is stored only after the file has opened, so a failure does not block the next
    // attempt.
    if (file) debugged->spool_file_name = *name;
    return file;
}

}  // namespace tarv::debugger
