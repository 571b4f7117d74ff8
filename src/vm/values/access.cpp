#include "vm/values/access.h"

#include "util/numbers.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/process/process.h"
#include "vm/user_messages.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

constexpr size_t kMaxNumberText = 8190;

const char* name_for_errors(const mir_symbol& symbol) {
    return *symbol.name ? symbol.name : "<noname>";
}

/// A plain number needs no storage: its value is the symbol's own.
bool is_accessible(const mir_symbol& symbol, const char* operation) {
    if (symbol.has(sym::STRING | sym::POINTER | sym::ARRAY) && !require_storage(symbol, operation)) return false;
    if (symbol.has(sym::kType)) return true;
    mir_fatal("Illegal type (%o %s) name '%s' in %s", symbol.flags, mir_symbol_flag_names(symbol.flags).c_str(),
              name_for_errors(symbol), operation);
    return false;
}

/// A number where it lies now, or in the symbol itself while a plain number has no storage.
char* number_place(const mir_symbol& symbol) {
    return symbol.contents ? symbol.contents : const_cast<char*>(reinterpret_cast<const char*>(&symbol.value));
}

int32_t& long_in(const mir_symbol& number) {
    return *reinterpret_cast<int32_t*>(number_place(number));
}

double& double_in(const mir_symbol& number) {
    return *reinterpret_cast<double*>(number_place(number));
}

std::string_view field_of(const mir_symbol& string) {
    return {mir_symbol_data(string), mir_symbol_length(string)};
}

std::string_view number_source(std::string_view text) {
    return without_trailing_blanks(up_to_nul(text.substr(0, kMaxNumberText)));
}

std::string number_text(const mir_symbol& number, unsigned mode = 0) {
    if (number.has(sym::LONG)) return std::to_string(long_in(number));
    if (mode & kExponentForm) return formatted("%.15e", double_in(number));
    return al_dtoa(double_in(number));
}

/// Cuts `text` to what a buffer with this much room gets of it; true when something was lost.
bool fit_text(std::string_view& text, size_t room, unsigned mode, const mir_symbol& symbol) {
    text = up_to_nul(text);
    if (mode & kStripBlanks) text = without_trailing_blanks(text);
    if (text.size() <= room) return false;
    text = text.substr(0, room);
    if (mode & kStripBlanks) text = without_trailing_blanks(text);
    if (!(mode & kCutSilently)) tell_user(MessageKind::kError, "Possible cut of in _get_sval(%.32s)\n", symbol.name);
    return true;
}

}  // namespace

bool require_storage(const mir_symbol& symbol, const char* operation) {
    if (symbol.contents) return true;
    raise_null_pointer();
    mir_fatal("Zero pointer: name '%s' in %s", name_for_errors(symbol), operation);
    return false;
}

int32_t leading_long(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && is_space(text[at])) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative || (at < text.size() && text[at] == '+')) ++at;
    uint32_t magnitude = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) magnitude = magnitude * 10 + (text[at] - '0');
    return static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
}

int32_t converted_to_long(const mir_symbol& symbol) {
    if (!is_accessible(symbol, "get_lval")) return 0;
    if (symbol.has(sym::LONG)) return long_in(symbol);
    if (symbol.has(sym::DOUBLE)) return truncated_to_long(double_in(symbol));
    return leading_long(field_of(symbol).substr(0, kMaxNumberText));
}

double converted_to_double(const mir_symbol& symbol) {
    if (!is_accessible(symbol, "get_dval")) return 0;
    if (symbol.has(sym::LONG)) return long_in(symbol);
    if (symbol.has(sym::DOUBLE)) return double_in(symbol);
    return al_atof(number_source(field_of(symbol)));
}

std::string_view get_sval(const mir_symbol& symbol) {
    if (!is_accessible(symbol, "get_sval")) return "";
    if (symbol.has(sym::STRING)) return field_of(symbol);
    const std::span<char> text = current_cpu().strings.push(number_text(symbol));
    return {text.data(), text.size()};
}

std::string_view get_text(const mir_symbol& symbol) {
    return up_to_nul(get_sval(symbol));
}

std::string_view get_terminated_text(const mir_symbol& symbol) {
    const std::string_view text = get_text(symbol);
    StringStack& strings = current_cpu().strings;
    if (strings.holds({text.data(), text.size() + 1}) && text.data()[text.size()] == '\0') return text;
    return {strings.push(text).data(), text.size()};
}

int _get_sval(const mir_symbol& symbol, std::span<char> buffer, unsigned mode) {
    if (buffer.empty()) return -1;
    if (!is_accessible(symbol, "_get_sval")) {
        buffer[0] = '\0';
        return -1;
    }
    const std::string number = symbol.has(sym::STRING) ? "" : number_text(symbol, mode);
    std::string_view text = symbol.has(sym::STRING) ? field_of(symbol) : number;
    const bool cut = fit_text(text, buffer.size() - 1, mode, symbol);
    copy_terminated(buffer, text);
    return cut ? 1 : 0;
}

std::string get_bounded_text(const mir_symbol& symbol, size_t max_length, unsigned mode) {
    if (!is_accessible(symbol, "_get_sval")) return {};
    const std::string number = symbol.has(sym::STRING) ? "" : number_text(symbol, mode);
    std::string_view text = symbol.has(sym::STRING) ? field_of(symbol) : number;
    fit_text(text, max_length, mode, symbol);
    return std::string(text);
}

void put_converted_long(mir_symbol& symbol, int32_t number) {
    if (!is_accessible(symbol, "put_lval")) return;
    if (symbol.has(sym::LONG)) {
        long_in(symbol) = number;
    } else if (symbol.has(sym::DOUBLE)) {
        double_in(symbol) = number;
    } else {
        mir_put_string_in_symbol(symbol, std::to_string(number));
    }
}

void put_converted_double(mir_symbol& symbol, double number) {
    if (!is_accessible(symbol, "put_dval")) return;
    if (symbol.has(sym::LONG)) {
        long_in(symbol) = truncated_to_long(number);
    } else if (symbol.has(sym::DOUBLE)) {
        double_in(symbol) = number;
    } else {
        mir_put_string_in_symbol(symbol, al_dtoa(number));
    }
}

void put_sval(mir_symbol& symbol, std::string_view text) {
    if (!is_accessible(symbol, "put_sval")) return;
    if (symbol.has(sym::LONG)) {
        long_in(symbol) = leading_long(number_source(text));
    } else if (symbol.has(sym::DOUBLE)) {
        double_in(symbol) = al_atof(number_source(text));
    } else {
        mir_put_string_in_symbol(symbol, text);
    }
}

std::optional<std::span<char>> symbol_numeric_data(const mir_symbol& symbol) {
    if (!symbol.has(sym::kNumber)) return std::nullopt;
    return symbol_bytes(symbol);
}

int get_qid(const mir_symbol* symbol) {
    const int qid = symbol ? symbol->qid : -1;
    if (tracing(dbg::kFunctions, 3)) {
        trace_print("get_qid(\"%s\") returns id %d %s\n", symbol ? symbol->name : "", qid,
                    qid == -1 ? "invalid" : "valid");
    }
    return qid;
}

void mir_return_string(mir_symbol& temporary, std::string_view text) {
    StringStack& strings = current_cpu().strings;
    const bool in_place = !text.empty() && strings.holds(text);
    temporary.become_string(in_place ? std::span(const_cast<char*>(text.data()), text.size()) : strings.push(text),
                            kOnStringStack);
}

void mir_return_mb_string(mir_symbol& temporary, std::string_view text) {
    if (!data_languages_active()) {
        mir_return_string(temporary, text);
        temporary.flags |= sym::TSS_STRING;
        return;
    }
    text = up_to_nul(text);
    const std::span<char> value = current_cpu().strings.allocate(kMlHeaderSize + text.size());
    std::ranges::copy(text, value.begin() + kMlHeaderSize);
    temporary.become_string(value, kOnStringStack, sym::TSS_STRING);
    mlsym_init_headers(temporary);
}

}  // namespace tarv
