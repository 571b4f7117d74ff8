#include "builtins/formatting/amounts.h"

#include "builtins/formatting/fields.h"
#include "env/formats/formats.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv::builtins {
namespace {

constexpr size_t kCodeLength = 3;

std::string_view take_code(std::string_view& format) {
    const std::string_view code = format.substr(0, std::min(format.find(','), kCodeLength));
    format.remove_prefix(code.size());
    return code;
}

}  // namespace

std::optional<CurrencyFormat> take_currency_format(std::string_view& format, int32_t company) {
    const std::string code(take_code(format));
    std::optional<std::string> currency(take(format, ',') ? take_code(format) : "");
    if (without_trailing_blanks(*currency).empty()) currency = get_format_entry_nr(UDF_CURRENCY, company);
    if (!currency) return std::nullopt;

    const std::string key = code + padded(*currency, kCodeLength);
    const std::optional<std::string> symbol = get_format_entry(UDF_CURRENCY, 0, key);
    const std::optional<std::string> mask = symbol ? get_format_entry(UDF_CURRENCY, 1, key) : std::nullopt;
    if (!mask) return std::nullopt;
    return CurrencyFormat{*symbol, *mask};
}

void sprintf_place_currency(std::string& amount, std::string_view symbol, int32_t max_length) {
    for (size_t next = 0; char& position : amount) {
        if (position == '$') position = next < symbol.size() ? symbol[next++] : ' ';
    }
    if (max_length <= 0 || std::ssize(amount) <= max_length) return;

    const size_t excess = amount.size() - max_length;
    if (amount.find_first_of("123456789-") >= excess) {
        amount.erase(0, excess);
    } else {
        const char overflow = user_record().overflow_ch;
        amount.assign(max_length, overflow ? overflow : '!');
    }
}

}  // namespace tarv::builtins
