/*
 * Gives ICU a two-way iterator over a source that can only go forward or restart. The index moves
 * freely, and the source catches up when a unit is needed: deliver_units runs it forward, and
 * current restarts it when it has gone too far. One delivered unit is remembered, so reading the
 * same position again costs no conversion.
 */
#include "text/icu_iterator.h"

#include <algorithm>

#include "text/cirvant.h"

// The fields of the UCharIterator serve as follows:
//   context        the conversion iterator, which only moves forward or starts again
//   limit          how many units that has delivered
//   reservedField  the last of them
//   index          the position as ICU sees it
//   length         the number of units; 0 until it is known

namespace tarv {

namespace {

constexpr int32_t kMetaMaxUnit = 0xFFF8;
constexpr int32_t kLastSortingUnit = 0xFFFF;

// ICU declares the context const, but TSSuiter_setup stored a pointer to a mutable iterator, so
// casting the const away is valid.
TssIterator* source_of(const UCharIterator* iterator) {
    return static_cast<TssIterator*>(const_cast<void*>(iterator->context));
}

/// False when the text has fewer units.
bool deliver_units(UCharIterator* iterator, int32_t count) {
    // A count that was already delivered leaves the source alone and answers true.
    for (; iterator->limit < count; ++iterator->limit) {
        const int32_t unit = TssIteratorTssToUtf16_GetNext(source_of(iterator));
        if (unit == kIteratorEnd) {
            iterator->length = iterator->limit;
            return false;
        }
        const bool exchanged = unit == kMetaMaxUnit || unit == kLastSortingUnit;
        // Subtracting from the sum of the two swaps them: 0xFFF8 gives 0xFFFF, and 0xFFFF gives
        // 0xFFF8.
        iterator->reservedField = exchanged ? kMetaMaxUnit + kLastSortingUnit - unit : unit;
    }
    return true;
}

int32_t length_of(UCharIterator* iterator) {
    if (iterator->length == 0) {
        // Counts on a copy, so the source keeps its place. With 3 units delivered out of 10, the
        // copy yields 7 more and the length is 10. An empty text stays at 0 and is counted again
        // at each call.
        TssIterator ahead = *source_of(iterator);
        iterator->length = iterator->limit;
        while (TssIteratorTssToUtf16_GetNext(&ahead) != kIteratorEnd) ++iterator->length;
    }
    return iterator->length;
}

int32_t get_index(UCharIterator* iterator, UCharIteratorOrigin origin) {
    if (origin == UITER_CURRENT) return iterator->index;
    // The start and zero origins both give 0, as the text begins at index 0.
    return origin == UITER_LIMIT || origin == UITER_LENGTH ? length_of(iterator) : 0;
}

int32_t move(UCharIterator* iterator, int32_t delta, UCharIteratorOrigin origin) {
    // Added in 64 bits, so that a large delta cannot overflow before the clamp.
    const auto target =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{get_index(iterator, origin)} + delta, 0, INT32_MAX));
    // In a text of 5 units, moving by 10 from index 3 aims at 13; the source ends, which sets the
    // length, and the index becomes 5. A move backwards leaves the source ahead, for current to
    // deal with.
    iterator->index = deliver_units(iterator, target) ? target : iterator->length;
    return iterator->index;
}

UBool has_next(UCharIterator* iterator) {
    return deliver_units(iterator, iterator->index + 1);
}

UBool has_previous(UCharIterator* iterator) {
    return iterator->index > 0;
}

UChar32 current(UCharIterator* iterator) {
    // The remembered unit is the one at limit - 1, so it serves when limit is index + 1. With
    // limit 5 and index 2 the source restarts and delivers three units, the last being the one
    // wanted.
    if (iterator->limit > iterator->index + 1) {
        TssIteratorTssToUtf16_Reset(source_of(iterator));
        iterator->limit = 0;
    }
    return has_next(iterator) ? iterator->reservedField : U_SENTINEL;
}

UChar32 next(UCharIterator* iterator) {
    const UChar32 unit = current(iterator);
    // At the end the index stays put, so repeated calls keep answering U_SENTINEL.
    if (unit != U_SENTINEL) ++iterator->index;
    return unit;
}

UChar32 previous(UCharIterator* iterator) {
    if (iterator->index == 0) return U_SENTINEL;
    --iterator->index;
    // After three calls of next, limit and index are 3. The first step back finds its unit
    // remembered; the second goes to index 1 and makes the source restart, so long walks backwards
    // convert the beginning again and again.
    return current(iterator);
}

}  // namespace

void TSSuiter_setup(UCharIterator& iterator, TssIterator* source) {
    if (source == nullptr) {
        // Every function of the empty iterator answers 0.
        iterator = {
            .getIndex = [](UCharIterator*, UCharIteratorOrigin) { return 0; },
            .move = [](UCharIterator*, int32_t, UCharIteratorOrigin) { return 0; },
            .hasNext = [](UCharIterator*) -> UBool { return 0; },
            .hasPrevious = [](UCharIterator*) -> UBool { return 0; },
            .current = [](UCharIterator*) -> UChar32 { return 0; },
            .next = [](UCharIterator*) -> UChar32 { return 0; },
            .previous = [](UCharIterator*) -> UChar32 { return 0; },
            .reservedFn = [](UCharIterator*, int32_t) { return 0; },
            .getState = [](const UCharIterator*) -> uint32_t { return 0; },
            .setState = [](UCharIterator*, uint32_t, UErrorCode*) {},
        };
        return;
    }
    // Fields not named here become 0, so the count of delivered units starts at 0 and matches a
    // source that has delivered none. The saved state is just the index, since the source is
    // brought into line with it at the next read.
    iterator = {
        .context = source,
        .getIndex = get_index,
        .move = move,
        .hasNext = has_next,
        .hasPrevious = has_previous,
        .current = current,
        .next = next,
        .previous = previous,
        .reservedFn = [](UCharIterator*, int32_t) { return 0; },
        .getState = [](const UCharIterator* self) { return static_cast<uint32_t>(self->index); },
        .setState = [](UCharIterator* self, uint32_t state, UErrorCode*) { self->index = static_cast<int32_t>(state); },
    };
}

}  // namespace tarv
