/*
 * Checks, edits and re-lays values that hold one description slot per language. Slot is a
 * read-only view of one text and its indicator byte, and the checks and small queries are built on
 * it. Changes go through Rebuild, which owns a copy of the value, so an update reads the old and
 * the edited value freely and writes its output in one go at the end. Checking stops at the first
 * broken rule, and kMlvOk being zero lets a status serve as a condition.
 */
#include "util/multi_language.h"

#include <algorithm>
#include <string>
#include <utility>

#include "util/strings.h"

namespace tarv {

namespace {

struct Slot {
    // Needs a value that reaches through this slot's indicator byte. The members are views into
    // that value, and `bytes` must stay declared first because the other two are initialized from
    // it.
    Slot(std::string_view value, int index, size_t width)
        : bytes(value.substr(index * (width + 1), width + 1)),
          text(up_to_nul(bytes.substr(0, width))),
          indicator(static_cast<uint8_t>(bytes[width])) {}

    int language() const { return indicator & kMlvLanguageMask; }
    bool undetermined() const { return language() == kMlvUndetermined; }
    bool needs_check() const { return indicator & kMlvNeedsCheck; }
    bool blank() const { return mlv_text_blank(text); }
    // Text under "und" marks a slot as typed over but not yet given a language.
    bool edited() const { return undetermined() && !blank(); }

    std::string_view bytes;
    std::string_view text;
    uint8_t indicator;
};

// The order matters: the language is known to be in range before it picks the slot whose text must
// match. An "und" slot is compared with the first "und" slot, so the caller has to pass that index
// by then.
MlvStatus check_slot(std::string_view value, size_t width, int index, int languages, int first_undetermined) {
    const Slot slot(value, index, width);
    const Slot base(value, 0, width);
    if (!(slot.indicator & kMlvValid)) return kMlvBadIndicator;
    if (!slot.undetermined() && slot.language() >= languages) return kMlvBadLanguage;
    // A slot shows either its own language or the one that the base slot shows.
    if (slot.language() != index && slot.language() != base.language()) return kMlvFallbacksDiffer;
    if (slot.text != Slot(value, mlv_language_or(slot.language(), first_undetermined), width).text)
        return kMlvTextsDiffer;
    if (slot.needs_check() && slot.language() != index) return kMlvFallbackNeedsCheck;
    if (slot.needs_check() && index == 0) return kMlvBaseNeedsCheck;
    if (slot.blank() != base.blank()) return kMlvPartlyEmpty;
    if (slot.blank() && !slot.undetermined()) return kMlvEmptyWithLanguage;
    return kMlvOk;
}

/// The value that mlv_update_slot works on.
class Rebuild {
public:
    // Copies just the `languages` slots; bytes behind them are dropped.
    Rebuild(std::string_view value, size_t width, int languages)
        : value_(value.substr(0, languages * (width + 1))), width_(width), languages_(languages) {}

    std::string& bytes() { return value_; }
    Slot operator[](int index) const { return {value_, index, width_}; }

    void assign(int index, const Slot& slot) { value_.replace(index * (width_ + 1), width_ + 1, slot.bytes); }
    void mark(int index) { value_[index * (width_ + 1) + width_] |= static_cast<char>(kMlvNeedsCheck); }

    /// The slot whose description `index` shows; `fallback` for "und".
    int source_of(int index, int fallback) const {
        // "und" and a language outside the value, such as 5 among 3 languages, both lead to
        // `fallback`, so the result can index a slot.
        const int language = (*this)[index].language();
        return language < languages_ && language != kMlvUndetermined ? language : fallback;
    }

private:
    std::string value_;
    size_t width_;
    int languages_;
};

}  // namespace

MlvStatus mlv_check(std::string_view value, size_t width, int languages, bool loose) {
    int first_undetermined = -1;
    for (int index = 0; index < languages; ++index) {
        const Slot slot(value, index, width);
        // Has to come before check_slot, which uses the index as soon as a slot is "und", this one
        // included.
        if (first_undetermined < 0 && slot.undetermined()) first_undetermined = index;
        if (const MlvStatus status = check_slot(value, width, index, languages, first_undetermined)) return status;
        if (!loose && slot.edited()) return kMlvTextWithoutLanguage;
    }
    return kMlvOk;
}

const char* mlv_error_text(int status) {
    switch (status) {
        case kMlvOk: return "no error in mlv";
        case kMlvFallbacksDiffer:
            return "every language that falls back, falls back to the same language as the base language";
        case kMlvTextsDiffer: return "identical language indicators imply identical descriptions";
        case kMlvFallbackNeedsCheck: return "fallback to a language that needs to be checked";
        case kMlvBaseNeedsCheck: return "base language never needs to be checked";
        case kMlvPartlyEmpty: return "no mix of empty and non-empty descriptions within a multilanguage value";
        case kMlvEmptyWithLanguage: return "empty description implies language indicator \"und\"";
        case kMlvTextWithoutLanguage: return "language indicator \"und\" implies an empty description";
        case kMlvBadIndicator: return "a status byte of this multilanguage value contains an error";
        case kMlvBadLanguage: return "a language indicator of this multilanguage value is not valid";
        default: return "missing a case label for input argument MLVStatus";
    }
}

bool mlv_text_blank(std::string_view text) {
    return without_trailing_blanks(up_to_nul(text)).empty();
}

bool mlv_slot_ok(std::string_view value, int slot, size_t width) {
    return !Slot(value, slot, width).edited();
}

int mlv_slot_language(std::string_view value, int slot, size_t width) {
    return Slot(value, slot, width).language();
}

// Overwrites the whole indicator, so a needs-check mark goes too: setting language 1 over 0xC2
// stores 0x41 and returns 2.
int mlv_set_slot_language(std::span<char> value, int slot, int language, size_t width) {
    char& indicator = value[slot * (width + 1) + width];
    return std::exchange(indicator, static_cast<char>(kMlvValid | language)) & kMlvLanguageMask;
}

// Example with two languages and slot 0 changed: the old texts are A and A, both with language 0,
// and the edited ones B and A, both "und". Slot 0 becomes B with language 0. Slot 1 keeps its old
// A and is marked, then is replaced by slot 0 because it only fell back. Had it language 1, it
// would keep A and the mark.
void mlv_update_slot(std::string_view old_value, std::string_view edited, std::span<char> out, int slot, size_t width,
                     int languages) {
    Rebuild result(old_value, width, languages);
    Rebuild fresh(edited, width, languages);
    // The changed slot now owns its text. This must precede the next line, which would otherwise
    // count a changed base slot as unsettled.
    if (fresh[slot].edited()) mlv_set_slot_language(fresh.bytes(), slot, slot, width);
    const bool base_is_settled = !fresh[0].edited();

    for (int index = 0; index < languages; ++index) {
        if (!fresh[index].edited()) {
            // Slots without a pending edit come from the edited value; the others keep their old
            // content and at most gain a mark.
            result.assign(index, fresh[index]);
        } else if (base_is_settled || (!result[index].edited() && !fresh[result.source_of(index, slot)].edited())) {
            result.mark(index);
        }
    }
    // A slot that only fell back has nothing to check: it follows the base language.
    const int fallback = result.source_of(0, slot);
    for (int index = 0; index < languages; ++index) {
        if (result[index].needs_check() && result[index].language() != index) result.assign(index, result[fallback]);
    }
    // Both inputs were copied above, so `out` may overlap them.
    std::ranges::copy(result.bytes(), out.begin());
}

void mlv_copy_slots(std::span<char> target, std::string_view source, int languages, bool with_indicator) {
    const size_t source_size = source.size() / languages;
    const size_t target_size = target.size() / languages;
    for (int index = 0; index < languages; ++index) {
        const std::string_view from = source.substr(index * source.size() / languages, source_size);
        const std::span<char> to = target.subspan(index * target.size() / languages, target_size);
        // The indicator takes one byte of the smaller slot: from 41 bytes to 31, 30 bytes of text
        // are copied and the rest is cut.
        const std::string_view text = from.substr(0, std::min(source_size, target_size) - with_indicator);
        // Padding runs through the last byte of the slot, so the indicator must be stored
        // afterwards.
        std::fill(std::ranges::copy(text, to.begin()).out, to.end(), ' ');
        if (with_indicator) to.back() = from.back();
    }
}

}  // namespace tarv
