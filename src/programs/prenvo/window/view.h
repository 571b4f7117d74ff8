#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <functional>
#include <memory>
#include <vector>

#include "print/barcodes.h"
#include "print/dialog_values.h"
#include "print/document.h"
#include "print/fonts.h"
#include "print/renderer.h"
#include "print/settings_commands.h"
#include "print/settings_tables.h"
#include "print/view_layout.h"
#include "programs/prenvo/window/painter_canvas.h"

// The view: every page of the document one below the other at the screen's resolution, drawn by the renderer, with
// the settings menu on a right click and the dialog of what lies under the pointer on a double click.

namespace tarv::print {

/// What the view needs of the printer.
struct ViewPrinter {
    /// Whether a printer can be set up; the settings menu opens only then.
    std::function<bool()> available;
    /// The printer's paper sources, for the bin dialog.
    std::function<std::vector<PaperBin>()> bins;
    /// The page of the document's printer in the paper form in force; none keeps the page as it is.
    std::function<std::optional<PageMetrics>(int32_t paper_form)> metrics;
};

/// The font dialog's choice as a font record; a size in points becomes pixels of `pixels_per_inch_y`, the screen's
/// resolution, in which the settings commands take the font's sizes back to twips.
LogFont chosen_font_record(const QFont& chosen, LogFont font, int32_t pixels_per_inch_y);

class PrenvoView : public QAbstractScrollArea, public SettingsView {
public:
    PrenvoView(CPrenvoDoc& document, PrintSettings& settings, MessageSink& messages, const std::string& catalogue,
               ViewPrinter printer, QWidget* parent = nullptr);

    /// After a document was opened: its device's settings, the page metrics and the scroll sizes.
    void document_loaded();
    /// The page as the printer gives it.
    void set_page(const PageMetrics& page);
    const PageMetrics& page() const { return page_; }
    Resolution screen() const;

    /// The settings menu for a point of the viewport, or none outside the pages or without a printer.
    std::vector<MenuItemState> menu_at(QPoint point, std::optional<ViewHit>* hit = nullptr);
    SettingsCommands& commands() { return commands_; }
    Barcodes& barcodes() { return barcodes_; }

    std::function<void(BarcodeKind)> on_barcode_test;

    // SettingsView
    bool prepare_printer() override;
    bool has_printer_context() override;
    std::optional<int32_t> choose_bin(std::u16string_view bin_name, int32_t source, bool device) override;
    std::optional<int32_t> choose_paper_size() override;
    std::optional<LogFont> choose_font(const LogFont& font, std::u16string_view title, bool fixed_pitch_only) override;
    std::optional<SpacingDialogResult> choose_spacing(const SpacingDialogInput& input) override;
    std::optional<Position> choose_position(const PositionDialogInput& input) override;
    std::optional<double> choose_aspect_ratio(std::u16string_view type_name, double ratio) override;
    Resolution screen_resolution() override { return screen(); }
    int32_t printable_width() override { return page_.printable_width; }
    int32_t printable_height() override { return page_.printable_height; }
    int lines_per_page() override { return document_.options.lines_per_page; }
    int32_t chars_per_line(int32_t font) override;
    MeasuredFont measured(int32_t font) override { return fonts_.measured(font); }
    void release_font(int32_t font) override;
    void refresh_lines() override;
    void redraw() override { viewport()->update(); }
    void initial_update() override;
    void reload_fonts() override;
    void open_barcode_test(BarcodeKind kind) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    /// Page Up and Down, the arrows, Home and End move the scroll bars; other keys do nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_scroll_sizes();
    DevicePoint document_point(QPoint point) const;
    DeviceRect visible_clip() const;
    std::optional<ViewHit> hit_at(QPoint point, bool full);

    CPrenvoDoc& document_;
    PrintSettings& settings_;
    MessageSink& messages_;
    ViewPrinter printer_;
    PainterFontMaker printer_fonts_;
    FontVariants fonts_;
    Barcodes barcodes_;
    PageRenderer renderer_;
    SettingsCommands commands_;
    PageMetrics page_;
    bool bins_loaded_ = false;
};

}  // namespace tarv::print
