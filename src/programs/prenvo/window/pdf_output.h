#pragma once

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <memory>
#include <optional>

#include "print/print_job.h"
#include "programs/prenvo/window/painter_canvas.h"

// The pages of a job as a PDF in memory: the printer's resolution, each page in its own size and orientation, the
// painter's origin at the printable corner.

namespace tarv::print {

class PdfOutput : public PageOutput {
public:
    PageMetrics metrics(const PrinterInfo& printer, int32_t paper_size, int32_t orientation) override;
    bool begin(const PrinterInfo& printer) override;
    Canvas* new_page(const PageMetrics& metrics, int32_t paper_size, int32_t orientation) override;
    std::vector<uint8_t> finish() override;
    std::string format() const override { return "application/pdf"; }

private:
    QPageLayout layout(const PrinterInfo& printer, int32_t paper_size, int32_t orientation) const;

    const PrinterInfo* printer_ = nullptr;
    QByteArray bytes_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<PainterCanvas> canvas_;
    bool first_page_ = true;
};

}  // namespace tarv::print
