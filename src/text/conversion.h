#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/cirvant_api.h"
#include "text/encoding.h"

// Whole strings through the conversion library. "Native" is the character set of its current converter.

namespace tarv {

template <typename String>
struct Converted {
    String text;         // after an illegal sequence, the part before it
    int32_t status = 0;  // 0, `kIllegalSequence` or `kReplacementUsed`

    bool ok() const { return status == 0; }
};

Converted<std::string> tss_to_utf8(tss_string text, int32_t options = kConvertStopAtNul);
Converted<std::string> utf8_to_tss(std::string_view text, int32_t options = kConvertStopAtNul);
Converted<std::u16string> tss_to_utf16(tss_string text, int32_t options = kConvertStopAtNul);
Converted<std::string> utf16_to_tss(std::u16string_view text, int32_t options = kConvertStopAtNul);
Converted<std::string> tss_to_native(tss_string text, int32_t options = kConvertStopAtNul);
Converted<std::string> native_to_tss(std::string_view text, int32_t options = kConvertStopAtNul);

}  // namespace tarv
