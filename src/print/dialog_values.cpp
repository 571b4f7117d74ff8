/*
 * Keeps the values behind the dialogs' fields and turns them into text and back. Typed text is
 * read through scan_fields, limited to a range and stored. The position and spacing fields then
 * build their text from the stored number, so the user sees the rounded value. The aspect ratio
 * field instead keeps the text as typed, and confirmed reads that text again.
 */
#include "print/dialog_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "print/scanned_fields.h"

namespace tarv::print {

namespace {

// The lower limit also keeps the sizes from being 0 where count_text divides by them.
constexpr int32_t kLeastSize = 1;
constexpr int32_t kGreatestSize = kTwipsPerInch;
constexpr int32_t kTwipsPerPoint = 20;

std::string margin_text_of(int32_t twips) {
    char buffer[64];
    // The sign is kept here, unlike in inches_text: -720 twips gives "-0.50000 in".
    std::snprintf(buffer, sizeof buffer, "%.5f in", static_cast<double>(static_cast<float>(twips) / kTwipsPerInch));
    return buffer;
}

double read_real(std::string_view text, std::string_view format) {
    double value = 0;
    const ScanTarget targets[] = {&value};
    scan_fields(text, format, targets);
    return value;
}

/// "%u.%0*u" of `total` / `size` with four places, as the per-inch and per-line fields show it.
std::string count_text(int32_t total, int32_t size, std::string_view unit) {
    const auto whole = static_cast<uint32_t>(total / size);
    // Half the size is added to round to the nearest. Sizes are at most 1440, so the fraction
    // stays below 10000 and never has to carry into the whole part.
    const auto fraction = static_cast<uint32_t>((size / 2 + static_cast<int64_t>(total % size) * 10000) / size);
    return decimal_text(whole, 4, fraction, unit);
}

std::string points_text(int32_t size) {
    // A twip is 0.05 pt, so two places are exact: 33 twips gives "1.65 pt".
    return decimal_text(static_cast<uint32_t>(size / kTwipsPerPoint), 2,
                        static_cast<uint32_t>((size % kTwipsPerPoint * 100 + 10) / kTwipsPerPoint), " pt");
}

}  // namespace

std::string decimal_text(uint32_t whole, int digits, uint32_t fraction, std::string_view unit) {
    char buffer[64];
    // The unit is printed by its length because a string_view need not end in a null. The fraction
    // is padded with zeros, so 5 with two digits gives "05".
    std::snprintf(buffer, sizeof buffer, "%u.%0*u%.*s", whole, digits, fraction, static_cast<int>(unit.size()),
                  unit.data());
    return buffer;
}

std::string inches_text(int32_t twips) {
    // A negative size shows as zero; the unsigned arithmetic below would otherwise wrap.
    const auto value = static_cast<uint32_t>(std::max(twips, 0));
    return decimal_text(value / kTwipsPerInch, 5, (value % kTwipsPerInch * 100000 + 720) / kTwipsPerInch, " in");
}

std::u16string selected_bin(std::span<const PaperBin> bins, int32_t source) {
    std::u16string selected;
    for (const PaperBin& bin : bins) {
        if (bin.number == source) selected = bin.name;
    }
    return selected;
}

int32_t chosen_bin(std::span<const PaperBin> bins, std::u16string_view name, int32_t source) {
    for (const PaperBin& bin : bins) {
        if (bin.name == name) source = bin.number;
    }
    return source;
}

AspectRatioField::AspectRatioField(double ratio) : ratio_(ratio) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", ratio);
    text_ = buffer;
}

void AspectRatioField::edited(std::string_view text) {
    text_ = std::string(text);
    if (text.empty()) return;
    const double value = read_real(text, "%f");
    // Typing 250 sets the ratio to 100 while the text still says 250, which confirmed refuses. A 0
    // on the way to 0.5 leaves the ratio alone.
    if (value != 0 && std::isfinite(value)) ratio_ = std::clamp(value, kLeastAspectRatio, kGreatestAspectRatio);
}

void AspectRatioField::spun(int delta) {
    // The step starts from the stored ratio, not from the text: after 250 was typed, one step down
    // gives 99.9.
    ratio_ = std::clamp(ratio_ + delta / 10.0, kLeastAspectRatio, kGreatestAspectRatio);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%-4.1f", ratio_);
    text_ = buffer;
}

std::optional<double> AspectRatioField::confirmed() const {
    double value = 0;
    const ScanTarget targets[] = {&value};
    // The range test is negated as a whole so that a NaN, which fails both comparisons, is
    // refused.
    if (scan_fields(text_, "%f", targets) != 1 || !(value >= kLeastAspectRatio && value <= kGreatestAspectRatio))
        return std::nullopt;
    return value;
}

PositionFields::PositionFields(const Position& position, int32_t legacy_margin, int32_t printable_height)
    : position_(position), legacy_margin_(legacy_margin), height_text_(inches_text(printable_height)) {
    refresh();
}

void PositionFields::refresh() {
    // The legacy margin overwrites the position's own, so turning legacy mode off later leaves the
    // legacy value in place.
    if (position_.legacy) position_.top_margin = legacy_margin_;
    margin_text_ = margin_text_of(position_.top_margin);
}

void PositionFields::set_legacy(bool legacy) {
    position_.legacy = legacy;
    refresh();
}

void PositionFields::margin_edited(std::string_view text) {
    if (position_.legacy) return;
    const float inches = static_cast<float>(read_real(text, "%f in"));
    const float twips = inches * kTwipsPerInch;
    // The cast below cuts towards zero, so the half is added away from zero: 1440.6 becomes 1441.1
    // and then 1441.
    const double rounded = twips < 0 ? twips - 0.5f : twips + 0.5f;
    position_.top_margin = static_cast<int32_t>(std::clamp(rounded, -2147483647.0, 2147483647.0));
    refresh();
}

void PositionFields::spun(int delta) {
    // The sum is formed in 64 bits so that it cannot overflow before the clamp. In legacy mode
    // refresh undoes the step.
    position_.top_margin =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{position_.top_margin} + delta, INT32_MIN, INT32_MAX));
    refresh();
}

SpacingFields::SpacingFields(int32_t char_width, int32_t line_height, int32_t printable_width, int32_t printable_height)
    : char_width_(clamped(char_width)),
      line_height_(clamped(line_height)),
      printable_width_(printable_width),
      printable_height_(printable_height) {}

int32_t SpacingFields::clamped(int64_t twips) {
    return static_cast<int32_t>(std::clamp<int64_t>(twips, kLeastSize, kGreatestSize));
}

// Returns a reference, so edited and spun change the member itself. The three fields of one
// direction share one size, and changing any of them changes the texts of the others.
int32_t& SpacingFields::size_of(Field field) {
    const bool horizontal =
        field == Field::kCharWidth || field == Field::kCharsPerInch || field == Field::kCharsPerLine;
    return horizontal ? char_width_ : line_height_;
}

int32_t SpacingFields::total_of(Field field) const {
    switch (field) {
        case Field::kCharsPerLine: return printable_width_;
        case Field::kLinesPerPage: return printable_height_;
        default: return kTwipsPerInch;
    }
}

std::string SpacingFields::text(Field field) const {
    switch (field) {
        case Field::kCharWidth: return points_text(char_width_);
        case Field::kLineHeight: return points_text(line_height_);
        case Field::kCharsPerInch: return count_text(kTwipsPerInch, char_width_, " cpi");
        case Field::kLinesPerInch: return count_text(kTwipsPerInch, line_height_, " lpi");
        case Field::kCharsPerLine: return count_text(printable_width_, char_width_, "");
        case Field::kLinesPerPage: return count_text(printable_height_, line_height_, "");
    }
    return {};
}

bool SpacingFields::edited(Field field, std::string_view text) {
    int32_t& size = size_of(field);
    const int32_t before = size;
    const double value = read_real(text, "%f");
    if (field == Field::kCharWidth || field == Field::kLineHeight) {
        const double twips = static_cast<double>(static_cast<float>(value) * kTwipsPerPoint) + 0.5;
        // The clamp before the cast keeps huge numbers within int64_t; an infinite or NaN entry
        // becomes the least size.
        size = clamped(std::isfinite(twips) ? static_cast<int64_t>(std::clamp(twips, -1e12, 1e12)) : 0);
    } else {
        // No size can be worked out from a count of 0, so the old one stays.
        if (value == 0 || !std::isfinite(value)) return false;
        const double scaled = static_cast<double>(static_cast<float>(value) * 10000) + 0.5;
        const auto n = static_cast<int64_t>(std::clamp(scaled, -1e12, 1e12));
        // n is the count in ten-thousandths, and 2n - 1 stands for half a step less. The division
        // thus gives the largest size whose shown count still rounds to n, and a shown count typed
        // back returns its size. A width of 170 shows 8.4706 cpi; n = 84706 gives 28800000 /
        // 169411 = 170, where dividing by 2n would give 169.
        const int64_t divisor = 2 * n - 1;
        size = clamped(divisor == 0 ? kGreatestSize : int64_t{total_of(field)} * 20000 / divisor);
    }
    char_width_ = clamped(char_width_);
    line_height_ = clamped(line_height_);
    return size != before;
}

bool SpacingFields::spun(Field field, int delta) {
    int32_t& size = size_of(field);
    const int32_t before = size;
    const bool grows = field == Field::kCharWidth || field == Field::kLineHeight;
    // A higher count needs a smaller size, so the step is reversed: one step up from 10 cpi takes
    // the width from 144 to 143, shown as 10.0699 cpi.
    size = clamped(int64_t{size} + (grows ? delta : -int64_t{delta}));
    // Compared after the clamp, so a step beyond a limit reports no change.
    return size != before;
}

}  // namespace tarv::print
