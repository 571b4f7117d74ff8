#include "builtins/arrays/packing.h"

#include <algorithm>

#include "util/bytes.h"
#include "vm/messages.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kTrimFields = 1;
constexpr int32_t kCollapseEmptyRows = 2;

/// False after a fatal error.
bool require_array(BuiltinCall& call, const mir_symbol& array) {
    if (!array.has(sym::ARRAY)) static_cast<void>(call.fail("%s", mr_text(MR_NOTARRAY)));
    return !call.failed() && require_storage(array, call.entry().name);
}

std::string_view string_at(const mir_symbol& array, size_t index) {
    mir_symbol element;
    point_at_string(element, array, index * array.length);
    return get_sval(element);
}

std::string_view stripped(std::string_view field) {
    return without_trailing_blanks(up_to_nul(field));
}

/// Given as a text or as its code.
char character_arg(BuiltinCall& call, int index) {
    if (!call.arg(index).has(sym::STRING)) return static_cast<char>(call.long_arg(index));
    const std::string_view text = call.string_arg(index);
    return text.empty() ? '\0' : text.front();
}

/// The bytes fit. The rest of the buffer is cleared.
BuiltinResult return_written(BuiltinCall& call, std::span<char> buffer, std::string_view bytes) {
    std::fill(std::ranges::copy(bytes, buffer.begin()).out, buffer.end(), '\0');
    return call.return_long(static_cast<int32_t>(bytes.size()));
}

struct RowFormat {
    int32_t flags;
    char record_separator, field_separator, empty_marker;
};

void append_row(std::string& out, const mir_symbol& array, size_t first, size_t columns, const RowFormat& format) {
    const size_t start = out.size();
    bool is_empty = true;
    for (size_t column = 0; column < columns; ++column) {
        const std::string_view field = string_at(array, first + column);
        const std::string_view text = stripped(field);
        is_empty &= text.empty();
        if (column > 0) out += format.field_separator;
        out += !(format.flags & kTrimFields) ? field : text.starts_with(format.empty_marker) ? " " : text;
    }
    if (is_empty && (format.flags & kCollapseEmptyRows)) out.resize(start);
    out += format.record_separator;
}

/// 0 for a letter that stands for no type.
uint32_t type_of_letter(char letter) {
    const auto among = [&](std::string_view letters) { return letters.find(to_upper(letter)) != letters.npos; };
    return among("BIL") ? sym::LONG : among("DF") ? sym::DOUBLE : among("SM") ? sym::STRING : 0;
}

bool check_column(BuiltinCall& call, const mir_symbol& array, char letter, int number, int32_t records) {
    if (!require_array(call, array)) return false;
    if (const uint32_t type = type_of_letter(letter); type != 0 && !array.has(type)) {
        static_cast<void>(call.fail("many.to.string(format element %i): '%s' expected '%s' ('%c')", number,
                                    mir_symbol_flag_names(array.flags & sym::kType).c_str(),
                                    mir_symbol_flag_names(type).c_str(), letter));
    } else if (std::cmp_greater(records, element_count(array))) {
        static_cast<void>(call.fail(mr_text(MR_OUTDIMS), records, array.name));
    }
    return !call.failed();
}

template <class Real>
void append_native(std::string& out, Real number) {
    out.resize(out.size() + sizeof number);
    store_native(&out[out.size() - sizeof number], number);
}

/// False for a letter that is none of the format's.
bool append_item(std::string& out, const mir_symbol& array, size_t index, char letter) {
    const char* const element = array.contents + index * element_size(array);
    ByteWriter writer(out);
    switch (letter) {
        case 'B': writer.write<uint8_t>(static_cast<uint8_t>(load_native<int32_t>(element))); return true;
        case 'I': writer.write<uint16_t>(static_cast<uint16_t>(load_native<int32_t>(element))); return true;
        case 'L': writer.write<int32_t>(load_native<int32_t>(element)); return true;
        case 'D': append_native(out, load_native<double>(element)); return true;
        case 'F': append_native(out, static_cast<float>(load_native<double>(element))); return true;
        case 'S':
        case 'M': writer.c_string(stripped(string_at(array, index))); return true;
        default: return false;
    }
}

}  // namespace

BuiltinResult array_to_string(BuiltinCall& call) {
    const mir_symbol& array = call.arg(0);
    if (mir_is_ml_symbol(call.arg(1))) {
        return call.fail("array.to.string(): destination symbol (2nd argument) should not be a mb string");
    }
    const std::span<char> buffer = call.buffer_arg(1);
    if (!require_array(call, array)) return BuiltinResult::kFailed;
    if (!array.has(sym::STRING)) return call.fail("%s", mr_text(MR_TYPEMIS));

    const RowFormat format{call.long_arg(2), character_arg(call, 3), character_arg(call, 4), character_arg(call, 5)};
    const size_t columns = array.dims > 2 ? std::max((*array.dimensions)[1].count, 1) : 1;
    std::string text;
    for (size_t first = 0; first + columns <= element_count(array); first += columns) {
        append_row(text, array, first, columns, format);
        if (text.size() > buffer.size()) return call.fail("array.to.string(): destination buffer too small!");
    }
    return return_written(call, buffer, text);
}

BuiltinResult many_to_string(BuiltinCall& call) {
    constexpr int kFirstArray = 3;
    if (mir_is_ml_symbol(call.arg(0)))
        return call.fail("many.to.string(): destination symbol should not be a mb string");
    const std::span<char> buffer = call.buffer_arg(0);
    const std::string_view format = without_trailing_blanks(call.string_arg(1));
    const int columns = call.argc() - kFirstArray;
    if (columns != std::ssize(format)) {
        return call.fail(
            "many.to.string(): number of supplied arrays (%d) does not match expected format elements (%zu)", columns,
            format.size());
    }
    const int32_t records = columns > 0 ? call.long_arg(2) : 0;
    for (int column = 0; column < columns; ++column) {
        if (!check_column(call, call.arg(kFirstArray + column), format[column], column + 1, records)) {
            return BuiltinResult::kFailed;
        }
    }

    std::string bytes;
    for (int32_t record = 0; record < records; ++record) {
        for (int column = 0; column < columns; ++column) {
            if (!append_item(bytes, call.arg(kFirstArray + column), record, format[column])) {
                return call.fail("many.to.string(): Illegal type '%c' (element %d)", format[column], column + 1);
            }
            if (bytes.size() > buffer.size()) {
                return call.fail("many.to.string(): dest. buffer too small (size %zu) for type '%c'(nr. %d) element %d",
                                 buffer.size(), format[column], column + 1, record + 1);
            }
        }
    }
    return return_written(call, buffer, bytes);
}

}  // namespace tarv::builtins
