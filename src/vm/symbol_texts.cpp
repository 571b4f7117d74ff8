#include "vm/symbol_texts.h"

#include "text/locale.h"
#include "util/strings.h"
#include "vm/stack_traces.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/validity.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

using LineWriter = std::function<void(const std::string&)>;

constexpr size_t kMaxReadString = 256;
constexpr size_t kMaxShownString = 128;  // a longer text is cut and marked
constexpr size_t kMaxEscapedValue = 251;
constexpr size_t kMaxSurveyedValue = 8192;
constexpr size_t kSurveyPiece = 50;

constexpr char kMultibyteLead = '\x9b';
constexpr size_t kMultibyteSize = 4;
constexpr uint8_t kStatusHighBit = 0x80;

bool starts_with_multibyte(std::string_view bytes) {
    return bytes.front() == kMultibyteLead && up_to_nul(bytes.substr(0, kMultibyteSize)).size() == kMultibyteSize;
}

/// Besides ASCII these are the line-drawing characters and the upper half of the character set.
bool is_shown_plainly(uint8_t byte) {
    return (byte >= 32 && byte <= 126) || (byte >= 128 && byte <= 138) || byte > 159;
}

std::string escaped_byte(char c, EscapeMode mode, bool with_backslashes) {
    constexpr std::string_view kSpecials = "\b\n\v\f\r\x1b\\^";
    constexpr std::string_view kLetters = "bnvfre\\^";
    const auto byte = static_cast<uint8_t>(c);
    if (const size_t special = kSpecials.find(c); with_backslashes && special != kSpecials.npos) {
        return {'\\', kLetters[special]};
    }
    if (byte < ' ') return mode == EscapeMode::kCarets ? formatted("^%c", byte + '@') : formatted("\\0x0%x", byte);
    if (mode == EscapeMode::kAllOctal) return formatted("\\0%o", byte);
    return mode != EscapeMode::kAllHex && is_shown_plainly(byte) ? std::string(1, c) : formatted("\\0x%x", byte);
}

bool is_valid(const mir_symbol& symbol) {
    return is_valid_symbol(symbol, ReportFault::kNo, CheckBase::kNo);
}

std::string value_of(const mir_symbol& symbol, size_t max_length) {
    return get_bounded_text(symbol, max_length, kCutSilently);
}

void survey_number(const mir_symbol& variable, const std::string& name, const mir_symbol& number,
                   const LineWriter& write) {
    const std::string value = value_of(number, kMaxSurveyedValue);
    if (value.find_first_not_of('0') == value.npos) return;
    const std::string text = !variable.has(sym::BOOLEAN) ? value
                             : variable.has(sym::ARRAY)  ? "true (" + value + ")"
                                                         : "true  " + value;
    write(formatted("%-7s %-19s %s\n", debug_type_name(variable), name.c_str(), text.c_str()));
}

void survey_text(const mir_symbol& variable, const std::string& name, std::string_view field, const LineWriter& write) {
    const std::string_view text = up_to_nul(field.substr(0, kMaxSurveyedValue));
    if (without_trailing_blanks(text).empty()) return;
    const std::string shown = debug_escape_text(text);
    for (size_t start = 0; start < shown.size(); start += kSurveyPiece) {
        write(formatted("%-7s %-19s \"%s\"\n", debug_type_name(variable), name.c_str(),
                        shown.substr(start, kSurveyPiece).c_str()));
    }
}

/// "name en_US C[en_US][0]": the language, whether it is the current one, whose text it has, and its flag.
std::string language_slot_name(const std::string& name, const mir_symbol& string, int language) {
    return formatted("%s %s %c[%s][%d]", name.c_str(), std::string(al_lang_code(language)).c_str(),
                     language == current_data_language() ? 'C' : ' ', mlsym_lang_name(string, language).c_str(),
                     mlsym_slot_flagged(string, language));
}

void survey_element(const mir_symbol& variable, const std::string& name, const mir_symbol& element,
                    const LineWriter& write) {
    if (!element.has(sym::STRING)) return survey_number(variable, name, element, write);
    if (!mir_is_ml_symbol(element)) return survey_text(variable, name, {element.contents, element.length}, write);
    for (int language = 0; language < al_available_lang_count(); ++language) {
        survey_text(variable, language_slot_name(name, element, language),
                    {mir_symbol_data_lang(element, language), mir_symbol_length(element)}, write);
    }
}

/// "name(2,3)" for the element that lies so many from the first.
std::string element_name(const mir_symbol& array, std::span<const int32_t> counts, size_t index) {
    std::vector<std::string> subscripts(counts.size());
    for (size_t level = counts.size(); level-- > 0; index /= counts[level]) {
        subscripts[level] = std::to_string(index % counts[level] + 1);
    }
    return formatted("%s(%s)", array.name, join(subscripts, ",").c_str());
}

void survey_array(const mir_symbol& array, const LineWriter& write) {
    std::vector<int32_t> counts = symbol_dimensions(array);
    if (array.has(sym::STRING)) counts.pop_back();
    const size_t size = element_size(array);
    const std::span<char> bytes = symbol_bytes(array);
    for (size_t index = 0; size > 0 && index < bytes.size() / size; ++index) {
        // Most elements of a large array are empty, and not worth a name.
        if (std::ranges::all_of(bytes.subspan(index * size, size), [](char byte) { return byte == 0; })) continue;
        mir_symbol element;
        array.has(sym::STRING) ? point_at_string(element, array, index * size) : point_at_number(element, array, index);
        survey_element(array, element_name(array, counts, index), element, write);
    }
}

}  // namespace

std::string debug_escape_text(std::string_view bytes, EscapeMode mode, EscapeSource source) {
    const bool all_bytes = mode == EscapeMode::kAllHex || mode == EscapeMode::kAllOctal;
    const bool keeps_multibyte = !all_bytes && !is_single_byte_locale();
    std::string text;
    while (!bytes.empty()) {
        const bool multibyte = keeps_multibyte && starts_with_multibyte(bytes);
        text += multibyte ? std::string(bytes.substr(0, kMultibyteSize))
                          : escaped_byte(bytes.front(), mode, !all_bytes && source == EscapeSource::kText);
        bytes.remove_prefix(multibyte ? kMultibyteSize : 1);
    }
    return text;
}

const char* debug_type_name(const mir_symbol& symbol) {
    if (symbol.has(sym::BOOLEAN)) return "BOOLEAN";
    if (symbol.has(sym::LONG)) return "LONG";
    if (symbol.has(sym::DOUBLE)) return "DOUBLE";
    if (symbol.has(sym::BASED)) return symbol.has(sym::FIXED) ? "FXD-BSD" : "BASED";
    if (symbol.has(sym::FIXED)) return "FIXED";
    return symbol.has(sym::STRING) ? "STRING" : "";
}

bool mlsym_slot_flagged(const mir_symbol& string, int language) {
    const std::span<char> block = mlsym_block(string);
    const size_t slot_size = mir_symbol_length(string) + 1;
    const size_t status = (static_cast<size_t>(language) + 1) * slot_size - 1;
    return status < block.size() && (block[status] & kStatusHighBit);
}

void debug_survey_symbol(const mir_symbol& symbol, const LineWriter& write) {
    if (!*symbol.name || !symbol.has(sym::kType) || !is_valid(symbol)) return;
    if (!symbol.contents) return write(formatted("  %s based and null\n", symbol.name));
    symbol.has(sym::ARRAY) ? survey_array(symbol, write) : survey_element(symbol, symbol.name, symbol, write);
}

std::string debug_symbol_text(const mir_symbol& symbol, size_t cut_to) {
    if (!is_valid(symbol)) return formatted("*** INVALID SYMBOL %p ***", static_cast<const void*>(&symbol));
    if (symbol.has(sym::ARRAY)) return formatted("^%p", static_cast<const void*>(symbol.contents));
    if (!symbol.contents) return "[based and null]";
    const std::string value = value_of(symbol, kMaxReadString);
    if (!symbol.has(sym::STRING)) return value;
    const bool cut = value.size() > kMaxShownString;
    const std::string shown = debug_escape_text(cut ? value.substr(0, cut_to) : value).substr(0, kMaxEscapedValue);
    return formatted("\"%s\"%s", shown.c_str(), cut ? ">" : "");
}

std::string debug_symbol_line(const mir_symbol* symbol) {
    if (!symbol) return "<NULL>";
    return formatted("%p name '%s' flags %s value: %s", static_cast<const void*>(symbol),
                     *symbol->name ? symbol->name : "<no name>", mir_symbol_flag_names(symbol->flags).c_str(),
                     symbol->has(sym::kType | sym::BOOLEAN) ? debug_symbol_text(*symbol).c_str() : "<no value>");
}

}  // namespace tarv
