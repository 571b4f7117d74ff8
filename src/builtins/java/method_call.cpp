/*
 * Encodes a Java method call as one binary message: a tag, the reply details if a reply is wanted,
 * two names, the argument count and the arguments. encode_method_call sets the order, and
 * write_argument gives each argument a type letter, its number of dimensions and its data. Array
 * data is filled up with zeros where storage is short, so that its size always matches the
 * dimensions sent before it.
 */
#include "builtins/java/method_call.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "util/bytes.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

void write_name(ByteWriter& out, BuiltinCall& call, int index) {
    const std::string name = get_bounded_text(call.arg(index), kMaxMethodName, 0);
    out.write<int32_t>(static_cast<int32_t>(name.size()));
    out.bytes(name);
}

/// The elements of a whole array, as far as its storage goes.
template <class Number>
void write_numbers(ByteWriter& out, const mir_symbol& symbol, size_t count) {
    const std::span<const char> bytes = symbol_bytes(symbol);
    // Whole elements only: ten bytes of storage hold two four-byte numbers. The caller fills in
    // for the missing ones.
    count = std::min(count, bytes.size() / sizeof(Number));
    for (size_t element = 0; element < count; ++element) {
        out.write<Number>(load_native<Number>(bytes.data() + element * sizeof(Number)));
    }
}

/// A multi-language string array goes as its elements' texts in the current language, without their headers: the
/// element length that is sent is the declared one.
void write_ml_texts(ByteWriter& out, const mir_symbol& array, std::vector<int32_t> dimensions, size_t count) {
    const size_t width = mir_symbol_length(array);
    // The last dimension of a string array is its element length. The vector was passed by value,
    // so the caller's dimensions are unchanged.
    dimensions.back() = static_cast<int32_t>(width);
    for (const int32_t size : dimensions) out.write<int32_t>(size);
    const std::span<char> bytes = symbol_bytes(array);
    mir_symbol element = array;
    for (size_t index = 0; index < count; ++index) {
        const size_t offset = index * array.length;
        // The steps through storage are array.length wide, header included, while width bytes are
        // sent for each element. Once storage ends, the remaining elements go as zeros.
        if (offset + array.length > bytes.size()) {
            out.zeros((count - index) * width);
            return;
        }
        element.contents = bytes.data() + offset;
        out.bytes(std::string_view(mir_symbol_data(element), width));
    }
}

// Returns false for a symbol that is neither string, long nor double, before anything is written
// for it.
bool write_argument(ByteWriter& out, const mir_symbol& symbol) {
    const std::vector<int32_t> dimensions = symbol_dimensions(symbol);
    // Multiplies the first levels dimensions: for a string array of {3, 20}, one level gives 3
    // elements and two give 60 bytes. No levels give 1.
    const auto product = [&](size_t levels) {
        return std::accumulate(dimensions.begin(), dimensions.begin() + static_cast<ptrdiff_t>(levels), size_t{1},
                               [](size_t total, int32_t count) { return total * static_cast<size_t>(count); });
    };
    if (symbol.has(sym::STRING)) {
        out.write<uint8_t>('s');
        out.write<uint8_t>(static_cast<uint8_t>(dimensions.size()));
        if (!symbol.has(sym::ARRAY)) {
            // A single string is sent with the length its text really has, cut to the declared
            // length, and without filling.
            const std::string_view text = get_text(symbol).substr(0, mir_symbol_length(symbol));
            out.write<int32_t>(static_cast<int32_t>(text.size()));
            out.bytes(text);
            return true;
        }
        if (mir_is_ml_symbol(symbol)) {
            write_ml_texts(out, symbol, dimensions, product(dimensions.size() - 1));
            return true;
        }
        for (const int32_t count : dimensions) out.write<int32_t>(count);
        const std::span<const char> bytes = symbol_bytes(symbol);
        const size_t size = std::min(bytes.size(), product(dimensions.size()));
        out.bytes(std::string_view(bytes.data(), size));
        out.zeros(product(dimensions.size()) - size);
        return true;
    }
    const bool is_long = symbol.has(sym::LONG);
    if (!is_long && !symbol.has(sym::DOUBLE)) return false;
    out.write<uint8_t>(is_long ? 'l' : 'd');
    out.write<uint8_t>(static_cast<uint8_t>(dimensions.size()));
    if (dimensions.empty()) {
        is_long ? out.write<int32_t>(get_lval(symbol)) : out.write<double>(get_dval(symbol));
        return true;
    }
    for (const int32_t count : dimensions) out.write<int32_t>(count);
    const size_t count = product(dimensions.size());
    const size_t before = out.position();
    is_long ? write_numbers<int32_t>(out, symbol, count) : write_numbers<double>(out, symbol, count);
    // For ten longs with storage for seven, 28 bytes were written and 12 zeros follow.
    out.zeros(count * (is_long ? 4 : 8) - (out.position() - before));
    return true;
}

}  // namespace

std::optional<std::string> encode_method_call(BuiltinCall& call, const std::optional<MethodReply>& reply) {
    std::string message;
    ByteWriter out(message);
    out.write<uint8_t>(reply ? kCallWithReply : kCallWithoutReply);
    if (reply) {
        out.write<int32_t>(reply->return_queue);
        out.write<int64_t>(reply->process);
        out.write<uint8_t>(reply->synchronous ? 1 : 0);
    }
    write_name(out, call, 0);
    write_name(out, call, 1);
    // The first two arguments are the names written above, so a call with five arguments sends a
    // count of 3.
    out.write<uint8_t>(static_cast<uint8_t>(std::max(call.argc() - 2, 0)));
    for (int index = 2; index < call.argc(); ++index) {
        // One argument that can't be encoded gives up the whole call; the part of the message
        // built so far is discarded.
        if (!write_argument(out, call.arg(index))) return std::nullopt;
    }
    return message;
}

}  // namespace tarv::builtins
