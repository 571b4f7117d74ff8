// The input is UTF-16 in the machine's order. A text with a lone surrogate is refused; any other goes into UTF-8 and
// back unchanged, and through a wide parameter, its stored form and a wide column's writer, which gives it back with
// its trailing blanks filled up to the buffer.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "standins/call_level/buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::call_level;
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const auto utf8 = utf16_to_utf8(units);
    if (!utf8) return 0;
    if (utf8_to_utf16(*utf8) != units) std::abort();

    int64_t length = static_cast<int64_t>(units.size() * 2);
    Buffer in{c_type::kWideChar, reinterpret_cast<char*>(units.data()), length, Indicators(&length)};
    tarv::postgres::Parameter parameter{};
    if (read_parameter(in, 0, TextForm{.terminated = true}, parameter)) std::abort();

    std::u16string out(units.size() + 1, u'x');
    int64_t written = 0;
    const Buffer column{c_type::kWideChar, reinterpret_cast<char*>(out.data()), static_cast<int64_t>(out.size() * 2),
                        Indicators(&written)};
    FieldRoom room;
    const ColumnWriter writer(tarv::postgres::Type::kPaddedText, column, TextForm{.terminated = true});
    if (writer.write(parameter.bytes.value(), 0, room)) std::abort();
    std::u16string expected = units;
    while (!expected.empty() && expected.back() == u' ') expected.pop_back();
    expected.resize(units.size(), u' ');
    if (out.substr(0, units.size()) != expected || out[units.size()] != u'\0' || written != length) std::abort();
    return 0;
}
