#include <string_view>
#include <utility>

#include "standins/cirvant/exports.h"
#include "standins/cirvant/local_forms.h"
#include "standins/cirvant/source_text.h"
#include "standins/cirvant/unicode_forms.h"

namespace tarv::cirvant {

namespace {

enum class Units { kUtf16, kUtf32 };

void initialize(TssIterator& iterator, const char* source, const ConversionControl& control) {
    iterator = {.source = source,
                .length = static_cast<int32_t>(source_text(source, control).size()),
                .padded_length = (control.options & kConvertPadWithBlanks) != 0 ? control.capacity : 0,
                .utft = settings().utft()};
}

bool has_input(const TssIterator& iterator) {
    return iterator.position < iterator.length;
}

bool has_next(const TssIterator& iterator) {
    return has_input(iterator) || iterator.pending_surrogate != 0 || iterator.delivered < iterator.padded_length;
}

char32_t take_code_point(TssIterator& iterator) {
    const std::string_view rest(iterator.source + iterator.position, iterator.length - iterator.position);
    const Decoded decoded = TssForm(iterator.utft).read(rest);
    iterator.position += static_cast<int32_t>(decoded.size);
    if (decoded.code <= kLastCodePoint) return decoded.code;
    iterator.replaced = true;
    return kUnicodeReplacement;
}

int32_t next(TssIterator& iterator, Units units) {
    if (!has_next(iterator)) return kIteratorEnd;
    ++iterator.delivered;
    if (iterator.pending_surrogate != 0) return std::exchange(iterator.pending_surrogate, 0);
    if (!has_input(iterator)) return ' ';

    const char32_t code = take_code_point(iterator);
    if (units == Units::kUtf32) return static_cast<int32_t>(code);
    char16_t pair[2] = {};
    Utf16Form::write(code, pair);
    iterator.pending_surrogate = pair[1];
    return pair[0];
}

int32_t current(TssIterator copy, Units units) {
    return next(copy, units);
}

int32_t current_input(const TssIterator& iterator) {
    return has_input(iterator) ? static_cast<unsigned char>(iterator.source[iterator.position]) : kIteratorEnd;
}

int32_t next_input(TssIterator& iterator) {
    const int32_t unit = current_input(iterator);
    if (unit != kIteratorEnd) ++iterator.position;
    return unit;
}

void reset(TssIterator& iterator) {
    iterator.position = 0;
    iterator.delivered = 0;
    iterator.pending_surrogate = 0;
}

int32_t finalize(TssIterator& iterator, ConversionControl& control) {
    control.consumed = iterator.position;
    control.written = iterator.delivered;
    return std::exchange(iterator, {}).replaced ? kReplacementUsed : control.written;
}

}  // namespace

// clang-format off
#define TARV_DEFINE_ITERATOR(prefix, units)                                                                  \
    void prefix##_Initialize(TssIterator* iterator, const char* source, const ConversionControl* control) {  \
        initialize(*iterator, source, *control);                                                             \
    }                                                                                                        \
    int32_t prefix##_HasNext(const TssIterator* iterator) { return has_next(*iterator); }                    \
    void prefix##_SkipCurrent(TssIterator* iterator) { next(*iterator, units); }                             \
    int32_t prefix##_GetCurrent(const TssIterator* iterator) { return current(*iterator, units); }           \
    int32_t prefix##_GetNext(TssIterator* iterator) { return next(*iterator, units); }                       \
    int32_t prefix##_HasNextInputUnit(const TssIterator* iterator) { return has_input(*iterator); }          \
    void prefix##_SkipCurrentInputUnit(TssIterator* iterator) { next_input(*iterator); }                     \
    int32_t prefix##_GetCurrentInputUnit(const TssIterator* iterator) { return current_input(*iterator); }   \
    int32_t prefix##_GetNextInputUnit(TssIterator* iterator) { return next_input(*iterator); }               \
    void prefix##_Reset(TssIterator* iterator) { reset(*iterator); }                                         \
    int32_t prefix##_Finalize(TssIterator* iterator, ConversionControl* control) { return finalize(*iterator, *control); }
// clang-format on

TARV_DEFINE_ITERATOR(TssIteratorTssToUtf16, Units::kUtf16)
TARV_DEFINE_ITERATOR(TssIteratorTssToUtf32, Units::kUtf32)

}  // namespace tarv::cirvant
