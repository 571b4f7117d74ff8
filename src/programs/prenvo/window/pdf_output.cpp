/*
 * Builds the PDF of a print job in memory: begin sets a writer over a byte buffer, new_page
 * returns the canvas of each page in turn, and finish closes everything and hands over the bytes.
 * Metrics and pages both come from the one layout function, so a page is measured as it is drawn.
 * begin keeps only a pointer to the printer's record, which must stay valid until the last
 * new_page.
 */
#include "programs/prenvo/window/pdf_output.h"

#include <QPageLayout>
#include <QPageSize>

namespace tarv::print {

namespace {

constexpr double kHundredthsPerMillimetre = 100.0;
constexpr double kTwipsPerMillimetre = 1440.0 / 25.4;

int32_t twips_of(double millimetres) {
    // The added half rounds sizes from zero up to the nearest twip: 210 mm is 11905.51, which
    // becomes 11906.
    return static_cast<int32_t>(millimetres * kTwipsPerMillimetre + 0.5);
}

}  // namespace

QPageLayout PdfOutput::layout(const PrinterInfo& printer, int32_t paper_size, int32_t orientation) const {
    QPageSize size(
        QSizeF(printer.media_width / kHundredthsPerMillimetre, printer.media_height / kHundredthsPerMillimetre),
        QPageSize::Millimeter);
    if (paper_size > 0) {
        const QPageSize::PageSizeId id = QPageSize::id(paper_size);
        // Qt answers Custom for a paper number it does not know; the printer's own media size then
        // stays.
        if (id != QPageSize::Custom) size = QPageSize(id);
    }
    const QMarginsF margins(
        printer.margin_left / kHundredthsPerMillimetre, printer.margin_top / kHundredthsPerMillimetre,
        printer.margin_right / kHundredthsPerMillimetre, printer.margin_bottom / kHundredthsPerMillimetre);
    return QPageLayout(size, orientation == kOrientationLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       margins, QPageLayout::Millimeter);
}

PageMetrics PdfOutput::metrics(const PrinterInfo& printer, int32_t paper_size, int32_t orientation) {
    const QPageLayout page = layout(printer, paper_size, orientation);
    const QRectF full = page.fullRect(QPageLayout::Millimeter);
    const QRectF paint = page.paintRect(QPageLayout::Millimeter);
    PageMetrics metrics;
    metrics.resolution = {printer.resolution_x, printer.resolution_y};
    metrics.physical_width = twips_of(full.width());
    metrics.physical_height = twips_of(full.height());
    metrics.printable_width = twips_of(paint.width());
    metrics.printable_height = twips_of(paint.height());
    metrics.offset_x = twips_of(paint.left());
    metrics.offset_y = twips_of(paint.top());
    return metrics;
}

bool PdfOutput::begin(const PrinterInfo& printer) {
    printer_ = &printer;
    bytes_.clear();
    buffer_ = std::make_unique<QBuffer>(&bytes_);
    if (!buffer_->open(QIODevice::WriteOnly)) return false;
    writer_ = std::make_unique<QPdfWriter>(buffer_.get());
    writer_->setResolution(printer.resolution_x);
    writer_->setCreator("Prenvo");
    first_page_ = true;
    return true;
}

Canvas* PdfOutput::new_page(const PageMetrics& metrics, int32_t paper_size, int32_t orientation) {
    if (!writer_) return nullptr;
    writer_->setPageLayout(layout(*printer_, paper_size, orientation));
    // The painter's begin opens the first page itself, so newPage is called from the second on.
    // The layout is set before either, as it holds for the page about to start.
    if (first_page_) {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(writer_.get())) return nullptr;
        first_page_ = false;
    } else if (!writer_->newPage()) {
        return nullptr;
    }
    painter_->resetTransform();
    canvas_ = std::make_unique<PainterCanvas>(*painter_, metrics.resolution, true,
                                              twips_to_device(metrics.printable_width, metrics.resolution.x));
    return canvas_.get();
}

std::vector<uint8_t> PdfOutput::finish() {
    // From user to used: the painter must end while its writer lives, and the writer completes the
    // PDF in the buffer.
    canvas_.reset();
    bool ended = true;
    if (painter_) {
        ended = painter_->end();
        painter_.reset();
    }
    writer_.reset();
    buffer_.reset();
    if (!ended || bytes_.isEmpty()) return {};
    return {bytes_.begin(), bytes_.end()};
}

}  // namespace tarv::print
