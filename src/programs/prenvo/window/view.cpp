/*
 * Shows the document's pages in a scrolling viewport and turns clicks on them into settings
 * commands. Painting and hit testing share one coordinate system, the pixels of the whole column
 * of pages, which the scroll bars' values link to the viewport. A click becomes a hit, the hit's
 * target goes to commands_, and the commands call back into this class for dialogs, measurements
 * and redrawing. Cached line heights depend on the fonts and their mode, so they are dropped
 * before a repaint whenever either may have changed.
 */
#include "programs/prenvo/window/view.h"

#include <QContextMenuEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include "print/locale_setup.h"
#include "programs/prenvo/window/dialogs.h"
#include "programs/prenvo/window/texts.h"

namespace tarv::print {

namespace {

constexpr Resolution kMeasuringResolution = {600, 600};
constexpr Colour kOutsideThePages = kGrey;

QFont qfont_of(const LogFont& font) {
    QFont chosen(qtext(font.face));
    // The sign of the height is dropped, and a height of 0 becomes 1 because Qt takes no pixel
    // size below that.
    chosen.setPixelSize(std::max(1, std::abs(font.height)));
    chosen.setBold(font.weight >= kWeightBold);
    chosen.setItalic(font.italic != 0);
    chosen.setUnderline(font.underline != 0);
    chosen.setStrikeOut(font.strike_out != 0);
    return chosen;
}

}  // namespace

// Works on a copy of the old record, so a field that is not set here keeps its value. Qt gives a
// pixel size of -1 for a font sized in points; 12 points at 96 pixels per inch then become 12 * 96
// / 72 = 16, stored as a height of -16.
LogFont chosen_font_record(const QFont& chosen, LogFont font, int32_t pixels_per_inch_y) {
    font.face = utext(chosen.family()).substr(0, kFaceNameUnits);
    const int pixels =
        chosen.pixelSize() > 0 ? chosen.pixelSize() : static_cast<int>(chosen.pointSizeF() * pixels_per_inch_y / 72);
    font.height = -pixels;
    font.width = 0;
    font.weight = chosen.bold() ? kWeightBold : kWeightNormal;
    font.italic = chosen.italic() ? 1 : 0;
    font.underline = chosen.underline() ? 1 : 0;
    font.strike_out = chosen.strikeOut() ? 1 : 0;
    return font;
}

// Members are built in the order the class declares them, so fonts_ and barcodes_ must stay
// declared ahead of renderer_, which is given both, and printer_fonts_ ahead of fonts_. commands_
// receives this view while it is still being constructed.
PrenvoView::PrenvoView(CPrenvoDoc& document, PrintSettings& settings, MessageSink& messages,
                       const std::string& catalogue, ViewPrinter printer, QWidget* parent)
    : QAbstractScrollArea(parent),
      document_(document),
      settings_(settings),
      messages_(messages),
      printer_(std::move(printer)),
      fonts_(settings, printer_fonts_, kMeasuringResolution, {96, 96}),
      barcodes_(settings, catalogue),
      renderer_(document, settings, fonts_, &barcodes_, messages),
      commands_(settings, *this, messages) {
    fonts_.set_screen_resolution(screen());
    fonts_.set_printer_mode(false);
    settings_.load_auto_default_printer();
    settings_.load_barcode_switches();
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    update_scroll_sizes();
}

Resolution PrenvoView::screen() const {
    return {std::max(1, logicalDpiX()), std::max(1, logicalDpiY())};
}

// The renderer is told the printable width separately, so it has to be set again whenever page_
// changes.
void PrenvoView::set_page(const PageMetrics& page) {
    page_ = page;
    renderer_.set_printable_width(page.printable_width);
    update_scroll_sizes();
}

void PrenvoView::document_loaded() {
    settings_.set_device_name(document_.options.device_name);
    // A document of another locale has its fonts in that locale's character set.
    if (!document_.empty && document_.options.code_set != current_print_locale())
        InitLocaleAndFonts(document_.options.code_set, settings_, fonts_, messages_);
    // Comes after the change of locale, so that line heights measured with the former fonts are
    // dropped.
    initial_update();
    verticalScrollBar()->setValue(0);
}

void PrenvoView::initial_update() {
    const int32_t form = settings_.EffectivePaperForm(document_.options.paper_size);
    // Without a metrics function, or when it gives no answer, the page and the fonts' resolution
    // stay as they were.
    if (const auto metrics = printer_.metrics ? printer_.metrics(form) : std::nullopt) {
        page_ = *metrics;
        fonts_.set_printer(printer_fonts_, metrics->resolution);  // the screen's fonts match the printer's
    }
    if (!bins_loaded_) {
        settings_.load_bins();  // once for the process
        bins_loaded_ = true;
    }
    // Needs the printable height, so it follows the new metrics.
    settings_.LoadPositionSetting(document_.options.lines_per_page, page_.printable_height);
    renderer_.set_printable_width(page_.printable_width);
    InvalidateLineHeights(document_);
    update_scroll_sizes();
    viewport()->update();
}

void PrenvoView::update_scroll_sizes() {
    const ScrollSizes sizes =
        scroll_sizes(page_, document_.pages.size(), screen(), viewport()->width(), viewport()->height());
    // The range is what does not fit: a width of 1000 in a viewport of 800 scrolls from 0 to 200,
    // and a width that fits gives 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, sizes.width - viewport()->width()));
    horizontalScrollBar()->setSingleStep(sizes.line_x);
    horizontalScrollBar()->setPageStep(std::max(1, sizes.page_x));
    verticalScrollBar()->setRange(0, std::max(0, sizes.height - viewport()->height()));
    verticalScrollBar()->setSingleStep(sizes.line_y);
    verticalScrollBar()->setPageStep(std::max(1, sizes.page_y));
}

void PrenvoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_sizes();
}

void PrenvoView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    switch (event->key()) {
        case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_Home:
            vertical->triggerAction(QAbstractSlider::SliderToMinimum);
            horizontal->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case Qt::Key_End:
            vertical->triggerAction(QAbstractSlider::SliderToMaximum);
            horizontal->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        // An ignored key goes on to the parent widget; the return keeps it from being accepted
        // below.
        default: event->ignore(); return;
    }
    event->accept();
}

// No pixels are shifted: the next paint reads the scroll bars and draws everything at its new
// place.
void PrenvoView::scrollContentsBy(int, int) {
    viewport()->update();
}

// With the vertical bar at 500, the viewport's point (10, 20) is (10, 520) in the document.
DevicePoint PrenvoView::document_point(QPoint point) const {
    return {point.x() + horizontalScrollBar()->value(), point.y() + verticalScrollBar()->value()};
}

DeviceRect PrenvoView::visible_clip() const {
    const int32_t top = verticalScrollBar()->value();
    const int32_t left = horizontalScrollBar()->value();
    return {left, top, left + viewport()->width(), top + viewport()->height()};
}

void PrenvoView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), qcolour(kOutsideThePages));
    const Resolution resolution = screen();
    // Line heights measured in printer mode do not suit the screen, so leaving that mode drops
    // them.
    if (fonts_.printer_mode()) {
        fonts_.set_printer_mode(false);
        InvalidateLineHeights(document_);
    }
    const int32_t pitch = page_pitch(page_, resolution);
    const int32_t width = mul_div(page_.physical_width, resolution.x, kTwipsPerInch);
    const int32_t height = pitch - kGapBetweenPages;
    // From here on everything is drawn in document coordinates, the same as those of visible_clip
    // and document_point.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    PainterCanvas canvas(painter, resolution, false, width);
    canvas.set_right_to_left(document_.options.right_to_left);
    const DeviceRect clip = visible_clip();
    for (size_t index = 0; index < document_.pages.size(); ++index) {
        const int32_t top = static_cast<int32_t>(index) * pitch;
        // Pages run downwards, so the first one below the clip ends the loop. With a pitch of 1000
        // and a clip from 2500 to 3300, pages 0 and 1 are skipped, 2 and 3 are drawn, and 4 stops
        // it.
        if (top > clip.bottom) break;
        if (top + height < clip.top) continue;
        // The clip of the page before would cut off this page's white sheet and its edges.
        canvas.set_clip(std::nullopt);
        painter.fillRect(QRect(0, top, width, height), Qt::white);
        painter.setPen(Qt::black);
        painter.drawLine(0, top, width, top);
        painter.drawLine(width, top, width, top + height);
        painter.drawLine(width, top + height, 0, top + height);
        const DevicePoint origin = {mul_div(page_.offset_x, resolution.x, kTwipsPerInch),
                                    top + mul_div(page_.offset_y, resolution.y, kTwipsPerInch)};
        // Paper takes nothing outside the printable area, so neither does the screen; a right-to-left page is
        // mirrored about the page's width and is drawn whole.
        if (!document_.options.right_to_left) canvas.set_clip(printable_area(page_, resolution, top, clip));
        renderer_.RenderPage(document_.pages[index], canvas, document_.options.start_font,
                             document_.options.left_margin, origin, clip);
    }
    canvas.set_clip(std::nullopt);
}

std::optional<ViewHit> PrenvoView::hit_at(QPoint point, bool full) {
    QPainter painter;
    // Hit testing needs a canvas outside a paint event, and a single pixel is enough to hold a
    // painter.
    QImage scratch(1, 1, QImage::Format_RGB32);
    painter.begin(&scratch);
    PainterCanvas canvas(painter, screen(), false);
    auto hit = HitTest(document_, renderer_, canvas, page_, document_point(point), visible_clip(), full);
    // The image is declared after the painter and so destroyed before it; the painter must let go
    // of it first.
    painter.end();
    return hit;
}

// `found` is written only when there is a hit, so a caller may use it once the states are not
// empty.
std::vector<MenuItemState> PrenvoView::menu_at(QPoint point, std::optional<ViewHit>* found) {
    if (document_.empty || !prepare_printer()) return {};
    auto hit = hit_at(point, true);
    if (!hit) return {};
    if (found) *found = hit;
    return settings_menu_states(settings_, hit->target);
}

void PrenvoView::contextMenuEvent(QContextMenuEvent* event) {
    std::optional<ViewHit> hit;
    const auto states = menu_at(event->pos(), &hit);
    if (states.empty()) return;
    QMenu menu(this);
    size_t next = 0;
    for (const MenuCommand& command : settings_menu()) {
        if (command.id == 0) {
            menu.addSeparator();
            continue;
        }
        // The states hold one entry for each command that is not a separator, in menu order. The
        // index therefore moves on for hidden commands too, or later ones would get the wrong
        // state.
        const MenuItemState& state = states[next++];
        if (!state.shown) continue;
        QAction* action = menu.addAction(qtext(state.text));
        action->setData(state.id);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
        action->setStatusTip(label(command.status));
    }
    // exec waits for the user and gives null when the menu is dismissed. The hit is set here,
    // since menu_at returned states.
    if (QAction* chosen = menu.exec(event->globalPos())) commands_.run(chosen->data().toInt(), hit->target);
}

void PrenvoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (document_.empty) return;
    // With Ctrl or Shift held, a double click goes to the paper bin and asks for no font hit.
    // Without them it opens the font dialog on text, or the aspect ratio dialog on a barcode that
    // has one; other barcodes do nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        const auto hit = hit_at(event->position().toPoint(), false);
        if (hit) commands_.run(kAssignBin, hit->target);
        return;
    }
    const auto hit = hit_at(event->position().toPoint(), true);
    if (!hit || !hit->target.font_hit) return;
    if (hit->target.barcode_type.empty())
        commands_.run(kChangeFont, hit->target);
    else if (hit->target.barcode_has_aspect_ratio)
        commands_.run(kChangeAspectRatio, hit->target);
}

bool PrenvoView::prepare_printer() {
    // An unset function counts as no printer, since calling an empty std::function throws.
    return printer_.available && printer_.available();
}

bool PrenvoView::has_printer_context() {
    return prepare_printer();
}

std::optional<int32_t> PrenvoView::choose_bin(std::u16string_view bin_name, int32_t source, bool device) {
    const auto bins = printer_.bins ? printer_.bins() : std::vector<PaperBin>();
    return run_bin_dialog(this, bin_name, source, device, bins);
}

std::optional<int32_t> PrenvoView::choose_paper_size() {
    // Nothing is printed with this object; it carries the paper size into the dialog and the
    // choice back out.
    QPrinter printer;
    // The set-up starts from the paper in force for the document, as the printer is set up for it.
    const int32_t form = settings_.EffectivePaperForm(document_.options.paper_size);
    if (form != 0) printer.setPageSize(QPageSize(QPageSize::id(form)));
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Qt gives 0 for a paper that has no Windows number.
    return printer.pageLayout().pageSize().windowsId();
}

std::optional<LogFont> PrenvoView::choose_font(const LogFont& font, std::u16string_view title, bool fixed_pitch_only) {
    QFontDialog dialog(qfont_of(font), this);
    dialog.setWindowTitle(qtext(title));
    if (fixed_pitch_only) dialog.setOption(QFontDialog::MonospacedFonts);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return chosen_font_record(dialog.selectedFont(), font, screen().y);
}

std::optional<SpacingDialogResult> PrenvoView::choose_spacing(const SpacingDialogInput& input) {
    return run_spacing_dialog(this, input, page_.printable_width, page_.printable_height, screen());
}

std::optional<Position> PrenvoView::choose_position(const PositionDialogInput& input) {
    return run_position_dialog(this, input);
}

std::optional<double> PrenvoView::choose_aspect_ratio(std::u16string_view type_name, double ratio) {
    return run_aspect_ratio_dialog(this, type_name, ratio);
}

int32_t PrenvoView::chars_per_line(int32_t font) {
    // A font number out of range is brought to the nearest end, so -3 reads the first entry and
    // at() does not throw.
    return document_.options.chars_per_line.at(static_cast<size_t>(std::clamp(font, 0, kFontCount - 1)));
}

// A negative number releases the variants of all fonts.
void PrenvoView::release_font(int32_t font) {
    if (font < 0)
        fonts_.delete_all();
    else
        fonts_.DeleteFontVariant(font, -1);
}

void PrenvoView::refresh_lines() {
    InvalidateLineHeights(document_);
    viewport()->update();
}

void PrenvoView::reload_fonts() {
    const std::string& locale = current_print_locale();
    // The print locale in force wins; the document's own is used only while none is set.
    InitLocaleAndFonts(locale.empty() ? document_.options.code_set : locale, settings_, fonts_, messages_);
}

void PrenvoView::open_barcode_test(BarcodeKind kind) {
    if (on_barcode_test) on_barcode_test(kind);
}

}  // namespace tarv::print
