/*
 * Keeps the tables of fonts, spacings, paper bins and the page position in memory, and turns their
 * entries into registry texts and numbers and back. Loading looks under the current device's
 * subkey first and then under the general key, while the SettingsStore chooses the hive within
 * each step. Saving writes the entry as it stands in the table to the key that the caller names,
 * so the entry has to be changed before it is saved. The device set in the object steers these
 * lookups, and must therefore be set before a load.
 */
#include "print/settings_tables.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <tuple>

#include "print/scanned_fields.h"
#include "util/strings.h"

namespace tarv::print {

using platform::Status;

namespace {

constexpr std::string_view kFontsKey = "Fonts";
// spacing_text and position_text spell out the same formats as literals. Reading and writing have
// to change together, or stored texts no longer match.
constexpr std::string_view kSpacingFormat = "charwidth=%ld lineheight=%ld";
constexpr std::string_view kTopMarginFormat = "TopMargin=%d";
constexpr std::string_view kLegacyText = "TopMargin=Legacy";
// Passed as the fallback of GetSettingInt to recognize a missing number. A stored 0xFFFFFFFF,
// which is -1 as a signed number, therefore counts as missing too.
constexpr uint32_t kAbsent = 0xFFFFFFFF;
// Also a fallback that stands for a missing value, so a stored 2 is treated as no decision.
constexpr uint32_t kReorderingUnset = 2;

constexpr std::array<int32_t, kBinTableSize> kDefaultBins = {
    kSourcePrinterDefault, kSourceUpper, kSourceLower, kSourceManual, kSourceByForm, kSourcePrinterDefault};

[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it wanted, which may exceed the buffer, or a negative number on
    // failure. The clamp turns 600 into the 511 characters that were written, and a failure into
    // an empty text.
    return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
}

/// The longest start of `text` that fits the face field, cut between characters.
std::u16string face_within_limit(std::string_view text) {
    std::u16string face = from_utf8(text);
    if (face.size() <= kFaceNameUnits) return face;
    // When the last unit that fits is the first half of a surrogate pair, its second half would be
    // cut off, so one unit less is kept.
    const bool splits_pair = face[kFaceNameUnits - 1] >= 0xD800 && face[kFaceNameUnits - 1] < 0xDC00;
    face.resize(splits_pair ? kFaceNameUnits - 1 : kFaceNameUnits);
    return face;
}

// Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
uint8_t as_byte(int value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

// The bounds check of at() throws for a bin outside the table; a negative bin becomes a huge index
// and throws as well.
int32_t default_bin_source(int bin) {
    return kDefaultBins.at(static_cast<size_t>(bin));
}

// Numbers are padded to two digits, so font 3 is "Font03"; bin names are not padded.
std::string font_value_name(int font) {
    return formatted("Font%02d", font);
}

std::string spacing_value_name(int font) {
    return formatted("Spacing%02d", font);
}

std::string bin_value_name(int bin) {
    return formatted("Bin%d", bin);
}

std::string font_text(const LogFont& font, uint8_t locale_charset) {
    // A charset equal to the locale's is stored as a mark instead of its number, so that a reader
    // with another locale charset gets its own. The commas in the text below separate the four
    // groups that read_font_text splits apart.
    const int charset = font.charset == locale_charset ? kLocaleCharsetMark : font.charset;
    return formatted(
        "%s, height=%ld width=%ld weight=%ld italic=%d, precision=%d clip=%d quality=%d pitchandfamily=%d, charset=%d",
        to_utf8(font.face).c_str(), static_cast<long>(font.height), static_cast<long>(font.width),
        static_cast<long>(font.weight), font.italic, font.out_precision, font.clip_precision, font.quality,
        font.pitch_and_family, charset);
}

// Changes the font in place and tolerates a short text: groups missing at the end leave their
// fields alone, so the caller fills in defaults first. The charset is the exception, as it is
// assigned in any case.
void read_font_text(std::string_view text, uint8_t locale_charset, LogFont& font) {
    const auto tokens = split(text, ',');
    if (!tokens.empty() && !tokens[0].empty()) font.face = face_within_limit(tokens[0]);
    if (tokens.size() > 1) {
        // The locals start with the font's present values, so a field that the scan does not fill
        // is written back unchanged. They are wider than the font's fields because the scan's
        // targets are long and int.
        long height = font.height, width = font.width, weight = font.weight;
        int italic = font.italic;
        const ScanTarget targets[] = {&height, &width, &weight, &italic};
        scan_fields(tokens[1], " height=%ld width=%ld weight=%ld italic=%d", targets);
        font.height = static_cast<int32_t>(height);
        font.width = static_cast<int32_t>(width);
        font.weight = static_cast<int32_t>(weight);
        font.italic = as_byte(italic);
    }
    if (tokens.size() > 2) {
        int precision = font.out_precision, clip = font.clip_precision, quality = font.quality;
        int pitch = font.pitch_and_family;
        const ScanTarget targets[] = {&precision, &clip, &quality, &pitch};
        scan_fields(tokens[2], " precision=%d clip=%d quality=%d pitchandfamily=%d", targets);
        font.out_precision = as_byte(precision);
        font.clip_precision = as_byte(clip);
        font.quality = as_byte(quality);
        font.pitch_and_family = as_byte(pitch);
    }
    // Starting from the mark makes a text without a fourth group take the locale's charset.
    int charset = kLocaleCharsetMark;
    if (tokens.size() > 3) {
        const ScanTarget targets[] = {&charset};
        scan_fields(tokens[3], " charset=%d", targets);
    }
    font.charset = charset == kLocaleCharsetMark ? locale_charset : as_byte(charset);
}

std::string spacing_text(const Spacing& spacing) {
    return formatted("charwidth=%ld lineheight=%ld", static_cast<long>(spacing.char_width),
                     static_cast<long>(spacing.line_height));
}

void read_spacing_text(std::string_view text, Spacing& spacing) {
    // As with fonts, a number that the scan does not fill keeps the spacing's present value.
    long width = spacing.char_width, height = spacing.line_height;
    const ScanTarget targets[] = {&width, &height};
    scan_fields(text, kSpacingFormat, targets);
    spacing = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

std::string position_text(const Position& position) {
    return position.legacy ? std::string(kLegacyText) : formatted("TopMargin=%d", position.top_margin);
}

// An empty text means that nothing is stored. "TopMargin=300" gives a margin of 300, and any other
// text that is not blank selects the legacy position, so the legacy word is recognized by not
// being a number.
std::optional<Position> read_position_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Position position;
    int margin = 0;
    const ScanTarget targets[] = {&margin};
    if (scan_fields(text, kTopMarginFormat, targets) == 1)
        position.top_margin = margin;
    else
        position.legacy = !trim(text).empty();  // blanks alone give neither
    return position;
}

int32_t LegacyTopMargin(int lines_per_page, int32_t printable_height) {
    // Zero lines stand for the default count. The 64-bit type keeps the multiplication below from
    // overflowing.
    const int64_t lines = lines_per_page == 0 ? kDefaultLinesPerPage : lines_per_page;
    const int64_t used = lines * 240;
    // Half of the unused height goes above the text, on top of the fixed 240. With 60 lines and a
    // height of 15000, 14400 is used and the margin is 600 / 2 + 240 = 540; with 66 lines nothing
    // is left over and it is 240.
    if (used < printable_height) return static_cast<int32_t>((printable_height - used) / 2 + 240);
    return 240;
}

// Fills the tables with built-in values and reads nothing from the store; the load methods do that
// later. The qualified print::DefaultSpacing reaches the free function, which the class's member
// of the same name would otherwise hide.
PrintSettings::PrintSettings(SettingsStore& store) : store_(store), bins_(kDefaultBins) {
    for (int n = 0; n < kFontCount; ++n) {
        fonts_[static_cast<size_t>(n)] = DefaultFont(n, locale_charset_);
        spacings_[static_cast<size_t>(n)] = print::DefaultSpacing(n);
    }
}

// Makes sense only with a device set, so callers test has_device() first.
std::string PrintSettings::device_key(std::string_view general) const {
    return std::string(general) + "\\" + device_;
}

// A key given by the caller wins, even with a device set.
std::string PrintSettings::chosen_key(std::optional<std::string_view> key, std::string_view general) const {
    if (key) return std::string(*key);
    return has_device() ? device_key(general) : std::string(general);
}

std::string PrintSettings::text_with_fallback(std::optional<std::string_view> key, std::string_view general,
                                              std::string_view name) {
    std::string text = store_.GetSettingString(chosen_key(key, general), name);
    // A named key is read alone, without the general fallback. A device value that is hidden also
    // reads as empty, so the general one takes its place. In the user's mode the order is device
    // in the user hive, device in the machine hive, then general in both.
    if (text.empty() && !key && has_device()) text = store_.GetSettingString(general, name);
    return text;
}

// The charset is left out of the comparison, so a font that differs from the standard in nothing
// else still counts as default.
bool PrintSettings::IsFontDefault(int n) const {
    const LogFont& entry = fonts_.at(static_cast<size_t>(n));
    const LogFont standard = DefaultFont(n, locale_charset_);
    return entry.face == standard.face && entry.height == standard.height && entry.width == standard.width &&
           entry.weight == standard.weight && entry.italic == standard.italic &&
           entry.out_precision == standard.out_precision && entry.clip_precision == standard.clip_precision &&
           entry.quality == standard.quality && entry.pitch_and_family == standard.pitch_and_family;
}

bool PrintSettings::IsSpacingDefault(int n) const {
    return spacings_.at(static_cast<size_t>(n)) == print::DefaultSpacing(n);
}

bool PrintSettings::IsBinDefault(int bin) const {
    return bins_.at(static_cast<size_t>(bin)) == default_bin_source(bin);
}

bool PrintSettings::LoadFontSetting(int n, std::optional<std::string_view> key) {
    // The reset has to precede the reading: fields that the stored text lacks then come from the
    // default and not from the font loaded before. It also leaves the default in place when false
    // is returned.
    font(n) = DefaultFont(n, locale_charset_);
    const std::string text = text_with_fallback(key, kFontsKey, font_value_name(n));
    if (text.empty()) return false;
    read_font_text(text, locale_charset_, font(n));
    return true;
}

bool PrintSettings::LoadSpacingSetting(int n, std::optional<std::string_view> key) {
    DefaultSpacing(n);
    if (n == 0) return true;  // font 0's spacing is fixed
    const std::string text = text_with_fallback(key, kFontsKey, spacing_value_name(n));
    if (text.empty()) return false;
    read_spacing_text(text, spacing(n));
    return true;
}

// Unlike the fonts, the entry is not reset first: if neither key holds a number, it keeps its
// value and the result is false.
bool PrintSettings::LoadBinSetting(int bin) {
    const std::string name = bin_value_name(bin);
    uint32_t source = kAbsent;
    if (has_device()) source = store_.GetSettingInt(device_key("Bins"), name, kAbsent);
    if (source == kAbsent) source = store_.GetSettingInt("Bins", name, kAbsent);
    if (source == kAbsent) return false;
    bin_source(bin) = static_cast<int32_t>(source);
    return true;
}

void PrintSettings::load_bins() {
    for (int bin = 0; bin < kBinCount; ++bin) LoadBinSetting(bin);
}

// Makes sure that the general key holds a text for each font, then loads fonts and spacings for
// the current device. The default must be in the table before the write, as font_text is built
// from it. LoadFontSetting then resets the entry again and may replace it with the device's own.
void PrintSettings::reload_fonts() {
    for (int n = 0; n < kFontCount; ++n) {
        font(n) = DefaultFont(n, locale_charset_);
        const std::string name = font_value_name(n);
        // Where the store is read-only the defaults are not written, and need not be.
        if (store_.GetSettingString(kFontsKey, name).empty())
            std::ignore = store_.WriteSettingString(kFontsKey, name, font_text(font(n), locale_charset_));
        LoadFontSetting(n);
        LoadSpacingSetting(n);
    }
}

Status PrintSettings::SaveFontSetting(int n, std::string_view key) {
    return store_.WriteSettingString(key, font_value_name(n), font_text(font(n), locale_charset_));
}

Status PrintSettings::SaveSpacingSetting(int n, std::string_view key) {
    return store_.WriteSettingString(key, spacing_value_name(n), spacing_text(spacing(n)));
}

Status PrintSettings::SaveBinSetting(int bin, std::string_view key) {
    // A negative source survives the cast and the cast back in LoadBinSetting: -2 is stored as
    // 0xFFFFFFFE and read as -2. The exception is -1, which equals kAbsent.
    return store_.WriteSettingInt(key, bin_value_name(bin), static_cast<uint32_t>(bin_source(bin)));
}

bool PrintSettings::LoadPositionSetting(int lines_per_page, int32_t printable_height) {
    ResetPosition();
    const std::string text = text_with_fallback(std::nullopt, "Position", "Vertical");
    const auto read = read_position_text(text);
    if (!read) return false;
    position_ = *read;
    // The legacy margin is computed from this page's figures and not stored, so the position has
    // to be loaded again when the line count or the printable height changes. Saving writes the
    // legacy word, not the computed margin.
    if (position_.legacy) position_.top_margin = LegacyTopMargin(lines_per_page, printable_height);
    return true;
}

Status PrintSettings::SavePositionSetting(std::string_view key) {
    return store_.WriteSettingString(key, "Vertical", position_text(position_));
}

bool PrintSettings::LoadReorderingSetting() {
    uint32_t value = kReorderingUnset;
    if (has_device()) value = store_.GetSettingInt(device_key("Settings"), "AllowReordering", kReorderingUnset);
    // Records whether the decision came from the device's key. With 0 there and 1 in the general
    // key, reordering is prohibited and device_reordering_ is true.
    device_reordering_ = value != kReorderingUnset;
    if (!device_reordering_) value = store_.GetSettingInt("Settings", "AllowReordering", kReorderingUnset);
    // Any number other than 0 and 2 allows reordering; with nothing stored it is not allowed.
    return value != 0 && value != kReorderingUnset;
}

Status PrintSettings::SaveReorderingSetting(bool allow, std::string_view key) {
    return store_.WriteSettingInt(key, "AllowReordering", allow ? 1 : 0);
}

void PrintSettings::load_auto_default_printer() {
    auto_default_printer_ = GetAutoDefaultPrinter();
}

Status PrintSettings::SetAutoDefaultPrinter(bool on) {
    // Compares with the switch in memory, not with the store, so an unchanged switch writes
    // nothing.
    if (auto_default_printer_ == on) return Status();
    // As with the other settings, a write that fails still changes the switch until the program ends.
    auto_default_printer_ = on;
    return store_.WriteSettingInt("Settings", "AutoDefaultPrinter", on ? 1 : 0);
}

bool PrintSettings::load_reordering(std::u16string_view device_name, bool& device_value) {
    // The device must be set before the lookup, which depends on it. It stays set afterwards, so
    // later loads use this device too.
    set_device_name(device_name);
    const bool allowed = LoadReorderingSetting();
    device_value = device_reordering_;
    return allowed;
}

void PrintSettings::load_barcode_switches() {
    // The names stand in the order of barcodes_ and are indexed with it, so a new kind needs its
    // name at the same position.
    static constexpr std::string_view kNames[] = {"Barcode", "2D-Barcode"};
    for (size_t kind = 0; kind < barcodes_.size(); ++kind) {
        barcodes_[kind] = store_.GetSettingInt("Settings", kNames[kind], 1) != 0;
        // Both switches stand in the store; where it is read-only they need not.
        if (barcodes_[kind]) std::ignore = store_.WriteSettingInt("Settings", kNames[kind], 1);
    }
}

std::optional<bool> PrintSettings::show_barcode_text(std::u16string_view type_name) {
    (void)type_name;  // one switch for every type
    // Read with two fallbacks, so that every number that the store can hold counts as set: where they differ, no
    // number is stored and the barcode's own flag decides.
    const uint32_t shown = store_.GetSettingInt("BarcodeText", "ShowBarcodeText", 0);
    // With nothing stored the reads give 0 and 1, which differ. A stored 0 gives 0 twice and hides
    // the text, and a stored 7 gives 7 twice and shows it.
    if (shown != store_.GetSettingInt("BarcodeText", "ShowBarcodeText", 1)) return std::nullopt;
    return shown != 0;
}

int32_t PrintSettings::min_aspect_ratio(std::u16string_view type_name) {
    // The type's name is itself the value's name, so each type has its own minimum; without one it
    // is 1.
    return static_cast<int32_t>(store_.GetSettingInt("BarcodeMinAspectRatio", to_utf8(type_name), 1));
}

// Asks the store afresh and leaves the switch in memory alone; load_auto_default_printer copies
// the answer there.
bool PrintSettings::GetAutoDefaultPrinter() {
    return store_.GetSettingInt("Settings", "AutoDefaultPrinter", 0) != 0;
}

int32_t PrintSettings::EffectivePaperForm(int32_t document_form) {
    if (!has_device()) return document_form;
    // The form is kept under the device's fonts key and has no general counterpart, so without a
    // stored number the document's own form applies.
    const uint32_t stored = store_.GetSettingInt(device_key(kFontsKey), "Form", kAbsent);
    return stored == kAbsent ? document_form : static_cast<int32_t>(stored);
}

}  // namespace tarv::print
