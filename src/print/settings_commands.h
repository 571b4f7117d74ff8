#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "print/canvas.h"
#include "print/fonts.h"
#include "print/messages.h"
#include "print/settings_menu.h"
#include "print/settings_tables.h"
#include "print/test_documents.h"

// What the commands of the settings menu do to the store and the tables, and how the view is refreshed after them.
// The view plugs in its dialogs and its refreshes. A store write that fails is reported with the command as caption,
// and the table keeps what is stored.

namespace tarv::print {

/// What the spacing dialog starts from, twips.
struct SpacingDialogInput {
    std::u16string title;
    LogFont font;
    bool horizontal_editable = true;  // the document does not fix the characters per line of the font
    bool horizontal_metrics = false;  // "Use Font Metrics"
    int32_t char_width = 0;
    bool vertical_metrics = false;
    int32_t line_height = 0;
    MeasuredFont metrics;  // the font's own, which "Use Font Metrics" takes
};

/// 0 in a field: the font's own metrics.
using SpacingDialogResult = Spacing;

struct PositionDialogInput {
    std::u16string title;
    Position position;
    int32_t legacy_margin = 0;
    int32_t printable_height = 0;
};

/// The view, its dialogs and its printer, as the commands need them.
class SettingsView {
public:
    virtual ~SettingsView() = default;

    /// Sets up the print dialog for the printer; false ends the command.
    virtual bool prepare_printer() = 0;
    /// Whether the print dialog gives a printer's context, in which fonts are chosen.
    virtual bool has_printer_context() = 0;

    virtual std::optional<int32_t> choose_bin(std::u16string_view bin_name, int32_t source, bool device) = 0;
    /// The paper size chosen in the page set-up, a Windows paper size number.
    virtual std::optional<int32_t> choose_paper_size() = 0;
    /// `font`'s sizes are device units of the screen; so are the chosen font's.
    virtual std::optional<LogFont> choose_font(const LogFont& font, std::u16string_view title,
                                               bool fixed_pitch_only) = 0;
    virtual std::optional<SpacingDialogResult> choose_spacing(const SpacingDialogInput& input) = 0;
    virtual std::optional<Position> choose_position(const PositionDialogInput& input) = 0;
    /// The ratio as a number, 0.1 to 100.
    virtual std::optional<double> choose_aspect_ratio(std::u16string_view type_name, double ratio) = 0;

    virtual Resolution screen_resolution() = 0;
    /// The page as the printer gives it, twips.
    virtual int32_t printable_width() = 0;
    virtual int32_t printable_height() = 0;
    virtual int lines_per_page() = 0;
    virtual int32_t chars_per_line(int32_t font) = 0;
    virtual MeasuredFont measured(int32_t font) = 0;

    /// Deletes the four realised variants of a font, or of all with -1.
    virtual void release_font(int32_t font) = 0;
    /// Every line is measured again, and the view redrawn.
    virtual void refresh_lines() = 0;
    virtual void redraw() = 0;
    /// The view's initial update: form in force, printer set-up, page metrics, position, scroll sizes.
    virtual void initial_update() = 0;
    /// Sets the locale again and reloads every font and spacing.
    virtual void reload_fonts() = 0;
    virtual void open_barcode_test(BarcodeKind kind) = 0;
};

class SettingsCommands {
public:
    SettingsCommands(PrintSettings& settings, SettingsView& view, MessageSink& messages);

    /// Runs a command of the settings menu, or a barcode test, for what the right click found. False for an id that
    /// is none of them.
    bool run(int32_t id, const MenuTarget& target);

private:
    void toggle_user_specifics();
    void bin_command(int32_t id, int32_t bin);
    void form_command(int32_t id);
    void font_command(int32_t id, int32_t font);
    void change_font(int32_t font, bool device);
    void spacing_command(int32_t id, int32_t font);
    void change_spacing(int32_t font, bool device);
    void reordering_command(int32_t id);
    void position_command(int32_t id);
    void change_position(bool device);
    void default_printer_command(int32_t id);
    void aspect_ratio_command(int32_t id, const std::u16string& type);

    PrintSettings& settings_;
    SettingsStore& store_;
    SettingsView& view_;
    MessageSink& messages_;
};

}  // namespace tarv::print
