/*
 * Turns a format and its values into text in one pass from left to right. Formatter copies the
 * literal text and hands each '%' to convert, which reads index, flags, width and precision,
 * fetches the value and appends it as the letter asks. The unread format, the current style and
 * the place of the next value are shared by its members, so the order of reading is also the order
 * in which values are used up. A false travels back to run, which then stops. One mir_sprintf
 * takes symbols, the other first wraps native values in temporary symbols.
 */
#include "builtins/formatting/sprintf.h"

#include <charconv>
#include <optional>
#include <vector>

#include "builtins/formatting/amounts.h"
#include "builtins/formatting/date_patterns.h"
#include "builtins/numbers/number_format.h"
#include "env/time/dates.h"
#include "env/time/time_zone.h"
#include "util/numbers.h"
#include "util/overloaded.h"
#include "util/strings.h"
#include "vm/fatal.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

// The precision goes to al_fcvt, al_ecvt and al_dtoa with no translation, so the marker for a
// missing number has to equal the one for default decimals.
static_assert(kNotGiven == kDefaultDecimals);

// With kRefused an "n$" is reported and ends the text; the overload for native values runs that
// way.
enum class Indices : bool { kRefused, kAllowed };

/// Takes "12$"; kNotGiven when the text begins otherwise.
int32_t sprintf_arg_index(std::string_view& text) {
    // Reads from a copy, since digits without a '$' are a width. In "%12d" the 12 is read here,
    // found to have no '$' and left in `text`, where take_size reads it again.
    std::string_view rest = text;
    const int32_t index = take_number(rest);
    if (index == kNotGiven || !take(rest, '$')) return kNotGiven;
    text = rest;
    return index;
}

/// One run over a format. Members that return a truth answer false when the text ends where it is.
class Formatter {
public:
    Formatter(FormattedText& out, std::string_view format, std::span<const mir_symbol* const> values, Indices indices)
        : out_(out), format_(format), rest_(format), values_(values), indices_(indices) {}

    void run() {
        for (size_t percent; (percent = find_conversion(rest_)) != rest_.npos;) {
            out_ += rest_.substr(0, percent);
            rest_.remove_prefix(percent + 1);
            if (take(rest_, '%')) {
                out_ += '%';
            } else if (!convert()) {
                // The rest of the format is dropped, so a failed conversion ends the text.
                return;
            }
        }
        out_ += rest_;
    }

private:
    bool convert() {
        const int32_t index = sprintf_arg_index(rest_);
        // An unknown letter goes back to this place. "%5q" writes '%' and then "5q" as literal
        // text, while "%2$q" gives "%q", because the index lies before it.
        const std::string_view after_index = rest_;
        // Assigning the whole style also clears what the previous conversion left in it.
        style_ = take_flags(rest_);
        // A '*' takes its value here, ahead of the value to convert: "%*d" with 6 and 42 writes 42
        // in a field of 6.
        if (!take_size(style_.width) || (take(rest_, '.') && !take_size(style_.precision))) return false;
        // Tested before a value is taken, so a '%' at the very end needs no value and gives no
        // message.
        if (rest_.empty()) return end_with_percent();

        const mir_symbol* const value = take_value(index);
        if (!value) return false;
        const char letter = rest_.front();
        rest_.remove_prefix(1);
        switch (letter) {
            case 'd': sprintf_integer(out_, get_lval(*value), style_); break;
            case 's': append_text(out_, get_text(*value), style_); break;
            case 'f': append_real(al_fcvt(get_dval(*value), style_.precision)); break;
            case 'e':
            case 'E': append_real(al_ecvt_fmt(get_dval(*value), style_.precision, letter)); break;
            case 'g': append_real(al_ecvt(get_dval(*value), style_.precision, 'e')); break;
            case 'G': append_real(al_ecvt(get_dval(*value), style_.precision, 'E')); break;
            case 'o': append_unsigned(get_lval(*value), 8); break;
            case 'x': append_unsigned(get_lval(*value), 16); break;
            case 't': append_date_digits(get_lval(*value), "YYYYMMDD"); break;
            case 'T': append_date_digits(get_lval(*value), "YYYY:MM:DD"); break;
            // From here on the letter is followed by a code, pattern or mask that is still in
            // rest_, so these conversions can fail and return their own truth.
            case 'D': return append_date(get_lval(*value));
            case 'u': return append_date(local_day_of(get_lval(*value)));
            case 'U': return append_time(get_lval(*value));
            case '@': return append_edited(*value);
            case 'A': return append_amount(*value);
            // On purpose an unknown letter, 'l' and 'c' too, is written as it stands and still uses up its value.
            default: out_ += '%'; rest_ = after_index;
        }
        return true;
    }

    bool take_size(int32_t& size) {
        if (!take(rest_, '*')) {
            size = field_size(take_number(rest_));
            return true;
        }
        const int32_t index = sprintf_arg_index(rest_);
        // Tested before take_value, whose own message for a refused index names the format as
        // well.
        if (index != kNotGiven && indices_ == Indices::kRefused) {
            tell_user(MessageKind::kError, "Argument indexing not supported internally in Vekta");
            return false;
        }
        const mir_symbol* const value = take_value(index);
        if (value) size = field_size(get_lval(*value));
        return value != nullptr;
    }

    /// The value with this index, or else the next. Null after telling the user why there is none.
    const mir_symbol* take_value(int32_t index) {
        const bool indexed = index != kNotGiven;
        // Indices count from 1. Index 0 wraps around to the largest size_t and so ends in the
        // missing argument message below. Indexed values leave next_value_ alone.
        const size_t position = indexed ? index - size_t{1} : next_value_++;
        // Values taken for a '*' count too, so "%*1$d" is refused: the width sets indexed mode and
        // the value after it has no index.
        if (!is_indexed_) is_indexed_ = indexed;

        if (indexed && indices_ == Indices::kRefused) {
            tell_user(MessageKind::kError, "Argument indexing not supported internally in Vekta (format '%s')",
                      whole_format().c_str());
        } else if (indexed != *is_indexed_) {
            tell_user(MessageKind::kError, "Mixing index and no-index modes in format '%s'.", whole_format().c_str());
        } else if (position >= values_.size()) {
            tell_user(MessageKind::kError, "Missing argument(s) for format '%s'.", whole_format().c_str());
        } else if (!values_[position]->contents && values_[position]->has(sym::STRING | sym::BASED)) {
            raise_null_pointer();
            tell_user(MessageKind::kError, "'%s' NULL and BASED", values_[position]->name);
            // The other errors keep the text written so far; this one empties the output.
            out_.clear();
        } else {
            return values_[position];
        }
        return nullptr;
    }

    std::string whole_format() const { return std::string(format_); }

    // Also used when a date code, mask or currency format cannot be read. The value is used up by
    // then, and the rest of the format is not written.
    bool end_with_percent() {
        out_ += '%';
        return false;
    }

    void append_real(const NumberText& number) { append_signed(out_, number.text, number.negative, style_); }

    void append_unsigned(uint32_t number, int radix) {
        // Octal is the longest case: 4294967295 is 37777777777, which is 11 digits. A negative
        // long arrives as its unsigned 32-bit value, so -1 in hexadecimal is ffffffff.
        char digits[12];
        const char* const end = std::to_chars(digits, std::end(digits), number, radix).ptr;
        // Only zero padding and width are passed on; the other flags and the precision have no
        // effect here.
        append_plain(out_, {digits, end}, {.zero_padded = style_.zero_padded, .width = style_.width});
    }

    /// The century is shown only when the width leaves room for it.
    void append_date_digits(al_daynum day, std::string_view pattern) {
        // "%8t" keeps YYYYMMDD, while "%6t" is shorter than those 8 characters and uses YYMMDD.
        // For 'T' the limit is 10.
        if (style_.width < std::ssize(pattern)) pattern.remove_prefix(2);
        append_plain(out_, al_format_date(day, pattern), style_);
    }

    // A time value of 0 or less has no date. Others are taken to local time first, so the day can
    // differ from the UTC day.
    static al_daynum local_day_of(int32_t utc) { return utc > 0 ? day_and_time(tz_localtime(utc)).day : kNoDay; }

    bool append_date(al_daynum day) {
        const std::optional<DatePattern> pattern = sprintf_date(rest_, UDF_DATE);
        if (!pattern) return end_with_percent();
        // The date is built apart, because the width applies to the finished text and not to its
        // pieces.
        FormattedText date(out_.get_allocator());
        sprintf_format_date(date, day, *pattern);
        append_text(out_, date, style_);
        return true;
    }

    bool append_time(int32_t utc) {
        const std::optional<DatePattern> pattern = sprintf_date(rest_, UDF_UTC_TIME);
        if (!pattern) return end_with_percent();
        FormattedText time(out_.get_allocator());
        // Without a time the text stays empty but is still put in its field, so columns after it
        // keep their place.
        if (utc > 0) sprintf_numeric(time, utc, pattern->text);
        append_text(out_, time, style_);
        return true;
    }

    std::string edited(const mir_symbol& value, std::string_view mask) const {
        // The precision matters for doubles only; other values reach the mask as their own text.
        const std::string number(value.has(sym::DOUBLE) ? al_dtoa(get_dval(value), style_.precision) : get_text(value));
        return edit_number(*current_process(), number, mask).text;
    }

    bool append_edited(const mir_symbol& value) {
        // The closing '@' is looked for first, so that an open mask does not swallow the rest of
        // the format.
        if (rest_.find('@') == rest_.npos) return end_with_percent();
        append_plain(out_, edited(value, take_field(rest_, '@')), style_);
        return true;
    }

    bool append_amount(const mir_symbol& value) {
        const std::optional<CurrencyFormat> currency = take_currency_format(rest_, current_process()->company);
        if (!currency) return end_with_percent();
        std::string amount = edited(value, currency->mask);
        // The symbol is placed before the field is filled, so the width covers symbol and number
        // together.
        sprintf_place_currency(amount, currency->symbol, style_.precision);
        append_plain(out_, amount, style_);
        return true;
    }

    FormattedText& out_;
    // Kept whole for the messages, while rest_ loses what has been read.
    const std::string_view format_;
    std::string_view rest_;
    FieldStyle style_;  // of the conversion in progress

    const std::span<const mir_symbol* const> values_;
    const Indices indices_;
    std::optional<bool> is_indexed_;  // the first value that is taken decides
    size_t next_value_ = 0;
};

}  // namespace

void mir_sprintf(FormattedText& out, std::string_view format, std::span<const mir_symbol* const> values) {
    Formatter(out, format, values, Indices::kAllowed).run();
}

std::string mir_sprintf(std::string_view format, std::initializer_list<NativeValue> values) {
    // Given its full size at once: `pointers` holds addresses of these elements, and a vector that
    // grows would move them.
    std::vector<mir_symbol> symbols(values.size());
    std::vector<const mir_symbol*> pointers;
    for (const NativeValue& value : values) {
        // The count of pointers so far is also the index of the next unused symbol.
        mir_symbol& symbol = symbols[pointers.size()];
        std::visit(Overloaded{[&](int32_t number) { symbol.become_long(number); },
                              [&](double number) { symbol.become_double(number); },
                              [&](std::string_view text) { mir_return_string(symbol, text); }},
                   value);
        pointers.push_back(&symbol);
    }
    FormattedText out;
    Formatter(out, format, pointers, Indices::kRefused).run();
    return std::string(out);
}

}  // namespace tarv::builtins
