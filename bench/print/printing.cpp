// The print program's three costs beside their yardsticks: reading a document against one memchr pass over its
// bytes; drawing 1,000 pages into a PDF against QPainter::drawText of the same lines; and sending a PDF of 200 pages
// as a job against `lp` of the same file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "print/print_job.h"
#include "print/printers.h"
#include "print/recording_canvas.h"
#include "print/support/print_server.h"
#include "programs/prenvo/window/pdf_output.h"
#include "support/programs.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

/// Report lines of 80 columns with attribute switches, a column and a colour, in pages of 60 lines.
std::string report(size_t bytes) {
    // The first line begins with ESC @ and carries the options of the report; thousand_pages opens
    // with the same line.
    std::string text = "\x1b@-r benchmark -l 60 -c 3\n";
    // The literal is cut after \x31 because a hexadecimal escape takes in every hex digit that
    // follows: joined to "1,234.56" it would be read as \x311, which is out of range for a char.
    const std::string line =
        "Customer 000123 \x8c Sample Company Ltd.\x8b\x1b\x14\x21\x61\x1b\x31"
        "1,234.56\x1b\x30"
        " EUR  2026-12-31 open                    \n";
    while (text.size() < bytes) text += line;
    // Whole lines are added until the size is reached, so the text can exceed `bytes` by up to one
    // line less a byte, and it ends in a line feed.
    return text;
}

// Made at the first call and kept until the process exits. JobWorld calls it while being
// constructed, so the environment is complete before the JobWorld and outlives it.
const test::TextEnvironment& environment() {
    static const test::TextEnvironment environment;
    return environment;
}

// QApplication keeps references to argc and argv for its whole life, so all three variables are
// static like the application itself. Text drawing with QPainter needs the application, so the PDF
// functions call this before they touch a font.
QApplication& application() {
    static int argc = 1;
    static char name[] = "print_bench";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (tarv::platform::get_variable("QT_QPA_PLATFORM") == nullptr)
        (void)tarv::platform::set_variable("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

/// A report of 100 MB in the environment's tmp.
const std::string& report_file() {
    // The initialiser runs once, so both reading benchmarks share one file and neither times its
    // writing.
    static const std::string path = [] {
        const std::string file = environment().path("tmp/report.qzw");
        // The stream is a temporary, destroyed at the end of this statement. The data is therefore
        // flushed and the file closed before a reader gets the path. 100 << 20 is 104,857,600
        // bytes.
        std::ofstream(file, std::ios::binary) << report(100 << 20);
        return file;
    }();
    return path;
}

// The path is fetched before the loop, which keeps the making of the file out of the time. Each
// round loads into a new document, so its construction and destruction are timed too.
void read_document(benchmark::State& state) {
    const std::string& path = report_file();
    for (auto _ : state) {
        CPrenvoDoc document;
        if (document.OnOpenDocument(path) != LoadError::kNone) state.SkipWithError("the report does not open");
        benchmark::DoNotOptimize(document.pages.size());
    }
    // The rate counts the requested 104,857,600 bytes a round, as read_memchr does, so the two
    // rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (100 << 20));
}

void read_memchr(benchmark::State& state) {
    const std::string& path = report_file();
    for (auto _ : state) {
        // The file read into a buffer as the reader reads it, then every line feed found in it.
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        // The file was opened at its end, so tellg gives its size; the seek below goes back to the
        // start before reading.
        std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
        file.seekg(0);
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        size_t lines = 0;
        const uint8_t* const end = bytes.data() + bytes.size();
        // Each hit is stepped over by ++at. The text ends in a line feed, so the last step reaches
        // `end`, where a search of zero bytes returns null and ends the loop.
        for (const uint8_t* at = bytes.data();
             (at = static_cast<const uint8_t*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (100 << 20));
}

// 60 * 1000 lines follow the option line, with the same words as the line that pdf_pages_qpainter
// draws. The string is static, so its bytes outlive any document loaded from them.
const std::string& thousand_pages() {
    static const std::string text = [] {
        std::string body = "\x1b@-r benchmark -l 60 -c 3\n";
        for (int line = 0; line < 60 * 1000; ++line)
            body += "Customer 000123 Sample Company Ltd.             1,234.56 EUR  2026-12-31 open\n";
        return body;
    }();
    return text;
}

// The resolution of 300 is also the one given to the FontVariants in pdf_pages_tarv and to the
// writer in pdf_pages_qpainter, so both sides draw at the same scale.
PrinterInfo a4_printer() {
    PrinterInfo printer;
    printer.resolution_x = printer.resolution_y = 300;
    printer.margin_left = printer.margin_right = printer.margin_top = printer.margin_bottom = 635;
    return printer;
}

// Loading the document and setting up the fonts and renderer happen before the loop. The time
// covers the drawing of the pages and the finishing of the PDF.
void pdf_pages_tarv(benchmark::State& state) {
    // Called only so that the environment exists; the result is not needed here.
    environment();
    application();
    CPrenvoDoc document;
    const std::string& text = thousand_pages();
    document.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    DefaultRenderSettings settings;
    PainterFontMaker maker;
    FontVariants fonts(settings, maker, {300, 300}, {96, 96});
    MessageSink messages;
    PageRenderer renderer(document, settings, fonts, nullptr, messages);
    const PrinterInfo printer = a4_printer();
    for (auto _ : state) {
        PdfOutput output;
        output.begin(printer);
        for (CQzwPage& page : document.pages) {
            // The steps depend on each other: the metrics are needed to open the page, the page
            // gives the canvas, and the renderer must have the printable width before it draws.
            const PageMetrics metrics = output.metrics(printer, 0, kOrientationPortrait);
            Canvas* canvas = output.new_page(metrics, 0, kOrientationPortrait);
            renderer.set_printable_width(metrics.printable_width);
            renderer.RenderPage(page, *canvas, 3, 0, {0, 0}, {0, 0, 2400, 3400});
        }
        // finish is inside the loop, so completing the PDF counts, as painter.end does in
        // pdf_pages_qpainter.
        benchmark::DoNotOptimize(output.finish().size());
    }
}

void pdf_pages_qpainter(benchmark::State& state) {
    application();
    const QString line =
        QStringLiteral("Customer 000123 Sample Company Ltd.             1,234.56 EUR  2026-12-31 open");
    QFont font(QStringLiteral("Courier New"));
    // The pixel size equals the distance between rows. Baselines run from 40 to 40 + 59 * 50 =
    // 2990, just under ten inches at 300 dots an inch.
    font.setPixelSize(50);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        QPainter painter(&writer);
        painter.setFont(font);
        for (int page = 0; page < 1000; ++page) {
            // Starting the painter has already opened the first page; calling newPage for page 0
            // too would leave a blank page in front.
            if (page > 0) writer.newPage();
            for (int row = 0; row < 60; ++row) painter.drawText(QPointF(0, 40 + row * 50), line);
        }
        // The end of the PDF is written only when the painter ends, so the size is taken after
        // this.
        painter.end();
        benchmark::DoNotOptimize(bytes.size());
    }
}

/// A scheduler with its queues, and a PDF of 200 pages.
struct JobWorld {
    // Members are initialised in this order, so the server is constructed before the body below
    // draws the PDF.
    test::PrintServer server;
    std::string pdf_path;
    std::vector<uint8_t> pdf;

    JobWorld() : server(environment().path("cups")), pdf_path(environment().path("tmp/200.pdf")) {
        application();
        QPdfWriter writer(QString::fromStdString(pdf_path));
        writer.setResolution(300);
        QPainter painter(&writer);
        for (int page = 0; page < 200; ++page) {
            if (page > 0) writer.newPage();
            for (int row = 0; row < 60; ++row)
                painter.drawText(QPointF(100, 100 + row * 50), QStringLiteral("page %1 line %2").arg(page).arg(row));
        }
        // Ending the painter completes the file on disk; it must come before the file is read
        // back.
        painter.end();
        std::ifstream in(pdf_path, std::ios::binary);
        pdf.assign(std::istreambuf_iterator<char>(in), {});
    }
};

// One server and one PDF serve both job benchmarks, made at the first call and outside the timed
// loops.
JobWorld& job_world() {
    static JobWorld world;
    return world;
}

void job_tarv(benchmark::State& state) {
    // The server has to exist before the queue is looked up below.
    JobWorld& world = job_world();
    Printers printers;
    const auto printer = printers.info("pdf");
    if (!printer) {
        state.SkipWithError("no queue pdf");
        return;
    }
    for (auto _ : state) {
        // The file is read anew in each round because lp has to read it as well.
        std::ifstream in(world.pdf_path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // A result of 0 means that no job was made.
        if (printers.submit(*printer, {.title = "200 pages"}, bytes, "application/pdf") == 0)
            state.SkipWithError("the job was refused");
    }
    // Waiting is left out of the time, which thus covers handing over the jobs and not printing
    // them. It also keeps leftover jobs from running into the next benchmark.
    world.server.wait_until_idle();
}

// Each round includes starting the lp process, which job_tarv does not need since it submits from
// within this process.
void job_lp(benchmark::State& state) {
    JobWorld& world = job_world();
    for (auto _ : state) {
        const test::ProgramResult result = test::run_program(
            {.program = "/usr/bin/lp", .arguments = {"-d", "pdf", "-t", "200 pages", world.pdf_path}});
        if (result.status != 0) state.SkipWithError("lp failed");
    }
    world.server.wait_until_idle();
}

// The part of a name before the slash pairs a measurement with its yardstick. Iteration counts are
// fixed because single rounds are long, or, for the jobs, because every round queues another one.
BENCHMARK(read_document)->Name("read_100_mb/tarv")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(read_memchr)->Name("read_100_mb/memchr")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(pdf_pages_tarv)->Name("pdf_1000_pages/tarv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pdf_pages_qpainter)->Name("pdf_1000_pages/qpainter")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(job_tarv)->Name("job_200_pages/tarv")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(job_lp)->Name("job_200_pages/lp")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tarv::print
