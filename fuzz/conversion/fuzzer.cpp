// The input is a byte each for the store mode, the converter, the options and the capacity, and then the text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/log/log.h"
#include "text/case.h"
#include "text/cirvant.h"
#include "text/collation.h"
#include "text/conversion.h"
#include "text/direction.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "text/support/text_environment.h"
#include "text/width.h"

namespace tarv {
namespace {

// Puts one text through the converters and the text functions under settings that the input's
// first bytes choose. The settings are process-wide, so they are made before any conversion runs.
// The seven converters then write into a buffer of a chosen size, the text is taken from UTF-8 and
// back, and finally its raw bytes are treated as if they were internal text already. A broken rule
// aborts, which the fuzzer sees as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// The buffer has exactly the capacity that the converter is told, so one byte too many falls
// outside it. A negative result is a permitted failure, but even then the counts must stay within
// their limits; any other result must equal the bytes written.
void convert_within(const CirvantEntry<BytesToBytes>& conversion, std::string_view text, int32_t options,
                    int32_t capacity) {
    std::vector<char> out(capacity);
    ConversionControl control{static_cast<int32_t>(text.size()), kNoLimit, capacity, options};
    const int32_t result = conversion(text.data(), out.data(), &control);
    require(control.written <= capacity && control.consumed <= control.source_length);
    require(result < 0 || result == control.written);
}

// Bytes that are not valid UTF-8 may be refused, but no capacity is given here, so an overflow
// must never be reported. An exact return is demanded only while TSSis_utft() holds.
void check_round_trip(std::string_view utf8) {
    const Converted<std::string> text = utf8_to_tss(utf8, 0);
    require(text.status != kBufferOverflow);
    if (text.ok() && TSSis_utft()) require(tss_to_utf8(text.text, 0).text == utf8);
}

void use_as_internal_text(tss_string text, size_t room) {
    // The cut is by bytes, so it may fall inside a multi-byte character: 5 bytes give parts of 2
    // and 3. Swapping the parts must exactly negate the result.
    const tss_string a = text.substr(0, text.size() / 2);
    const tss_string b = text.substr(text.size() / 2);
    require(TSSmbs_collate(a, b) == -TSSmbs_collate(b, a));
    TSSmbs_collate_n(a, b, room, TextOrder::kCollating);
    TSSmbs_casecmp_nullsafe(a, b, TextOrder::kCollating);
    TSSreverse_tssmbs(text);
    TSSmbs_char_at_column(text, TSSmbs_width(text));

    std::vector<char> field(room);
    TSSmbs_fit_width(field, text, static_cast<int32_t>(room / 2), '>', kFitPadWithBlanks);
    field.assign(text.begin(), text.end());
    TssStringConvertCase(field, LetterCase::kUpper);
    TSScheck_native_mbs(field);
    TSSclean_native(field);
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::TextEnvironment environment;
    constexpr size_t kHeadSize = 4;
    if (size < kHeadSize) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + kHeadSize, size - kHeadSize);

    const QuietLog quiet;
    // Two bits give four pairs: a first byte of 6 is even, so kClassic, and 6 % 4 is 2, so SJIS.
    TSSset_mbstore_mode(data[0] % 2 == 0 ? StoreMode::kClassic : StoreMode::kUtfT);
    TSSsetlocale(data[0] % 4 < 2 ? "ISO-8859-1" : "SJIS", [](TssErrorKind, std::string_view) {});
    TSSset_converter(data[1] % TssGetConverterCount());

    for (const auto* conversion :
         {&CirvantUtf8ToTss, &CirvantUtf8ToNative, &CirvantUtf16BytesToTss, &CirvantNativeToTss, &CirvantTssToUtf8,
          &CirvantTssToUtf16Bytes, &CirvantTssToNative}) {
        convert_within(*conversion, text, data[2], data[3]);
    }
    check_round_trip(text);
    use_as_internal_text(text, data[3]);
    return 0;
}
