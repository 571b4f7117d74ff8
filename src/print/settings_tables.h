#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "print/document.h"
#include "print/messages.h"
#include "print/render_settings.h"
#include "print/settings_store.h"

// The tables that the settings store fills and the renderer and the print job read on every page: the paper source of
// each document bin, the 25 print fonts and their spacing, the vertical position, the reordering and default-printer
// switches and the paper form in force. Sizes are twips (1/1440 inch).

namespace tarv::print {

/// The bin table holds one entry more than a document selects.
inline constexpr int kBinTableSize = kBinCount + 1;
inline constexpr int kFaceNameUnits = 31;  // of a face name, as the font record holds it
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kDefaultLinesPerPage = 66;

// Paper sources, as the printer's device mode numbers them.
inline constexpr int32_t kSourcePrinterDefault = 0;
inline constexpr int32_t kSourceUpper = 1;
inline constexpr int32_t kSourceLower = 2;
inline constexpr int32_t kSourceManual = 4;
inline constexpr int32_t kSourceByForm = 15;

inline constexpr int kLocaleCharsetMark = -1;  // how a font text stores the locale's character set

struct Position {
    int32_t top_margin = 0;
    bool legacy = false;
    bool operator==(const Position&) const = default;
};

int32_t default_bin_source(int bin);

/// "Font%02d", "Spacing%02d", "Bin%d".
std::string font_value_name(int font);
std::string spacing_value_name(int font);
std::string bin_value_name(int bin);

std::string font_text(const LogFont& font, uint8_t locale_charset);
/// Each field that the text does not give keeps its value in `font`.
void read_font_text(std::string_view text, uint8_t locale_charset, LogFont& font);
std::string spacing_text(const Spacing& spacing);
void read_spacing_text(std::string_view text, Spacing& spacing);
std::string position_text(const Position& position);
/// Nothing for an empty text; else the margin, or the legacy flag when the text gives no number.
std::optional<Position> read_position_text(std::string_view text);

/// The margin that centres the document's lines on the printable height, as the old program placed them.
int32_t LegacyTopMargin(int lines_per_page, int32_t printable_height);

/// The process's tables, filled from `store` for the current document's device.
class PrintSettings : public RenderSettings {
public:
    explicit PrintSettings(SettingsStore& store);

    SettingsStore& store() { return store_; }

    /// The document's device name (option -B), empty when it names none.
    void set_device_name(std::u16string_view device) { device_ = to_utf8(device); }
    const std::string& device_name() const { return device_; }
    bool has_device() const { return !device_.empty(); }
    /// "Fonts\device" and so on for `general` "Fonts".
    std::string device_key(std::string_view general) const;

    /// The locale's character set, in which the default fonts are made.
    void set_locale_charset(uint8_t charset) { locale_charset_ = charset; }
    uint8_t locale_charset() const { return locale_charset_; }

    LogFont& font(int n) { return fonts_.at(static_cast<size_t>(n)); }
    Spacing& spacing(int n) { return spacings_.at(static_cast<size_t>(n)); }
    const LogFont& font(int32_t n) const override { return fonts_[DefaultRenderSettings::clamp_font(n)]; }
    Spacing spacing(int32_t n) const override { return spacings_[DefaultRenderSettings::clamp_font(n)]; }
    int32_t top_margin() const override { return position_.top_margin; }
    bool load_reordering(std::u16string_view device_name, bool& device_value) override;
    bool barcodes_enabled(bool two_dimensional) const override { return barcodes_[two_dimensional ? 1 : 0]; }
    std::optional<bool> show_barcode_text(std::u16string_view type_name) override;
    int32_t min_aspect_ratio(std::u16string_view type_name) override;
    int32_t& bin_source(int n) { return bins_.at(static_cast<size_t>(n)); }
    Position& position() { return position_; }

    void DefaultSpacing(int font) { spacing(font) = print::DefaultSpacing(font); }
    bool IsFontDefault(int font) const;
    bool IsSpacingDefault(int font) const;
    bool IsBinDefault(int bin) const;
    bool IsPositionDefault() const { return position_ == Position{}; }
    void ResetPosition() { position_ = {}; }

    /// Without a key, the device's key with the general one as fall-back. True when a text was found.
    bool LoadFontSetting(int font, std::optional<std::string_view> key = std::nullopt);
    bool LoadSpacingSetting(int font, std::optional<std::string_view> key = std::nullopt);
    bool LoadBinSetting(int bin);
    bool LoadPositionSetting(int lines_per_page, int32_t printable_height);
    /// All five document bins, once for the process.
    void load_bins();
    /// Every font and spacing anew, writing the default text of each font that has none.
    void reload_fonts();

    platform::Status SaveFontSetting(int font, std::string_view key = "Fonts");
    platform::Status SaveSpacingSetting(int font, std::string_view key = "Fonts");
    platform::Status SaveBinSetting(int bin, std::string_view key = "Bins");
    platform::Status SavePositionSetting(std::string_view key = "Position");

    /// Whether right-to-left text may be reordered; notes whether the device's value decided.
    bool LoadReorderingSetting();
    bool device_reordering() const { return device_reordering_; }
    platform::Status SaveReorderingSetting(bool allow, std::string_view key = "Settings");

    void load_auto_default_printer();
    bool auto_default_printer() const { return auto_default_printer_; }
    platform::Status SetAutoDefaultPrinter(bool on);
    void set_auto_default_printer(bool on) { auto_default_printer_ = on; }
    bool GetAutoDefaultPrinter();

    /// Reads the `Barcode` and `2D-Barcode` switches, writing 1 back for each that is on.
    void load_barcode_switches();
    void set_barcodes_enabled(bool two_dimensional, bool on) { barcodes_[two_dimensional ? 1 : 0] = on; }

    /// The document's form, or the one stored for its device.
    int32_t EffectivePaperForm(int32_t document_form);

private:
    std::string chosen_key(std::optional<std::string_view> key, std::string_view general) const;
    std::string text_with_fallback(std::optional<std::string_view> key, std::string_view general,
                                   std::string_view name);

    SettingsStore& store_;
    std::string device_;
    uint8_t locale_charset_ = kDefaultCharset;
    std::array<LogFont, kFontCount> fonts_;
    std::array<Spacing, kFontCount> spacings_;
    std::array<int32_t, kBinTableSize> bins_;
    std::array<bool, 2> barcodes_ = {true, true};
    Position position_;
    bool device_reordering_ = false;
    bool auto_default_printer_ = false;
};

}  // namespace tarv::print
