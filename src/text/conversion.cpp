/*
 * Runs whole strings through the conversion library: each public function picks a converter and a
 * growth factor, and `convert` sizes the buffer, makes the call and trims the result.
 */
#include "text/conversion.h"

#include <algorithm>

#include "text/cirvant.h"

namespace tarv {

namespace {

/// `growth` is the most output units that one source unit can need.
template <typename From, typename To>
Converted<std::basic_string<To>> convert(const CirvantEntry<ConversionFunction<From, To>>& conversion,
                                         std::basic_string_view<From> source, size_t growth, int32_t options) {
    const auto limited = [](size_t size) { return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)); };
    ConversionControl control{.source_length = limited(source.size()),
                              .capacity = limited(source.size() * growth),
                              .options = options | kConvertNoTerminator};
    // The converter writes straight into this buffer, so it has its full size beforehand: 10 bytes
    // of TSS reserve 30 for UTF-8. No terminator is requested, so none needs room.
    std::basic_string<To> text(control.capacity, To{});
    const int32_t result = conversion(source.data(), text.data(), &control);
    text.resize(control.written);
    // Positive results become 0 and negative ones pass through, which lets ok() test for 0 alone.
    return {std::move(text), std::min(result, 0)};
}

}  // namespace

Converted<std::string> tss_to_utf8(tss_string text, int32_t options) {
    return convert(CirvantTssToUtf8, text, 3, options);
}

Converted<std::string> utf8_to_tss(std::string_view text, int32_t options) {
    return convert(CirvantUtf8ToTss, text, 2, options);
}

Converted<std::u16string> tss_to_utf16(tss_string text, int32_t options) {
    // Growth counts per source byte, so a four-byte character has room for four UTF-16 units.
    return convert(CirvantTssToUtf16, text, 1, options);
}

Converted<std::string> utf16_to_tss(std::u16string_view text, int32_t options) {
    return convert(CirvantUtf16ToTss, text, kTssMultibyteSize, options);
}

Converted<std::string> tss_to_native(tss_string text, int32_t options) {
    return convert(CirvantTssToNative, text, 3, options);
}

Converted<std::string> native_to_tss(std::string_view text, int32_t options) {
    return convert(CirvantNativeToTss, text, kTssMultibyteSize, options);
}

}  // namespace tarv
