// The built-in test documents printed from the command line on a CUPS scheduler of the test's own, judged by
// poppler's tools and the barcode readers.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include "print/barcodes.h"
#include "print/printers.h"
#include "print/settings_store.h"
#include "print/support/print_server.h"
#include "print/test_documents.h"
#include "programs/prenvo/qt_application.h"
#include "programs/prenvo/window/pdf_output.h"
#include "programs/prenvo/window/view.h"
#include "support/environment.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

class TestDocuments : public testing::Test {
protected:
    Environment environment;
    PrintServer server{environment.path("cups")};

    std::vector<RecordedJob> print(const std::string& name, std::string_view bytes, size_t jobs) {
        const std::string path = environment.path("tmp/" + name);
        std::ofstream(path, std::ios::binary) << bytes;
        const ProgramResult result = environment.run("prenvo", {"/s", "/p", path});
        EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
        return server.wait_for_jobs(jobs);
    }
    std::string pdf_of(const RecordedJob& job) {
        const std::string path = environment.path("tmp/job-" + std::to_string(job.id) + ".pdf");
        std::ofstream(path, std::ios::binary) << job.bytes;
        return path;
    }
    std::string run(const std::string& program, std::vector<std::string> arguments) {
        return run_program({.program = program, .arguments = std::move(arguments)}).output;
    }
};

TEST_F(TestDocuments, TheFontTestPrintsEveryFontInTheFaceThatStandsForCourierNew) {
    const auto jobs = print("fonttest.qzw", print::all_fonts_test_document(), 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string pdf = pdf_of(jobs[0]);
    EXPECT_THAT(run("pdffonts", {pdf}), HasSubstr("LiberationMono"));
    const std::string text = run("pdftotext", {"-layout", pdf, "-"});
    for (int font = 0; font < 25; ++font) EXPECT_THAT(text, HasSubstr("Font " + std::to_string(font) + " (")) << font;
    EXPECT_THAT(text, HasSubstr("Font 24 (old name: pfont16): The quick brown fox jumps over the lazy dog"));
}

TEST_F(TestDocuments, TheBinTestGoesAsOneJobForEachBinOfItsRange) {
    const auto jobs = print("bintest.qzw", print::bin_test_document(), 5);
    ASSERT_EQ(jobs.size(), 5u) << environment.logs();
    std::vector<std::string> sources;
    for (const RecordedJob& job : jobs) sources.push_back(job.option("media-source"));
    EXPECT_THAT(sources, ElementsAre("", "top", "bottom", "manual", "auto"));
    EXPECT_THAT(run("pdftotext", {pdf_of(jobs[2]), "-"}), HasSubstr("Page 3 should appear:\n- on bin2"));
    server.wait_until_idle();
}

TEST_F(TestDocuments, AllPagesOfTheBinTestAreTenJobsTheLastFiveLandscape) {
    std::string document = print::bin_test_document();
    document.erase(document.find("-f 1 -t 5 "), 10);
    const auto jobs = print("bintest.qzw", document, 10);
    ASSERT_EQ(jobs.size(), 10u) << environment.logs();
    for (size_t job = 0; job < jobs.size(); ++job) {
        EXPECT_THAT(run("pdfinfo", {pdf_of(jobs[job])}), HasSubstr(job < 5 ? "595 x 842 pts" : "842 x 595 pts")) << job;
    }
}

/// Where one row of a barcode test lies, in points: its page, the band between its description and the next one's,
/// and the right end of its first line's number, after which the barcode stands.
struct BarcodeRow {
    int page;
    double top, bottom, left;
};

/// The rows of a barcode test in their order, found by their descriptions' words.
std::vector<BarcodeRow> barcode_rows_of(const std::string& bbox) {
    const std::regex item(
        R"re(<page width="[0-9.]+" height="([0-9.]+)">|<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<BarcodeRow> rows;
    int page = 0;
    double page_height = 0;
    bool after_barcode = false;
    for (std::sregex_iterator it(bbox.begin(), bbox.end(), item), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            ++page;
            page_height = std::stod(m[1]);
            after_barcode = false;
            continue;
        }
        const std::string text = m[5];
        const bool open = !rows.empty() && rows.back().page == page;
        if (after_barcode && text == "type") {
            if (open) rows.back().bottom = std::stod(m[2]);
            rows.push_back({page, std::stod(m[4]), page_height, 0});
        } else if (open && text == "1:" && rows.back().left == 0) {
            rows.back().left = std::stod(m[3]);
        }
        after_barcode = text == "Barcode";
    }
    return rows;
}

/// The dark part of `image` right of `left` pixels, with a quiet zone about it: a reader looks for a symbol from
/// the middle of what it is given.
QImage symbol_of(const QImage& image, int left) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QRect dark;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = left; x < grey.width(); ++x) {
            if (line[x] < 128) dark |= QRect(x, y, 1, 1);
        }
    }
    if (dark.isNull()) return {};
    const int margin = std::max(40, std::max(dark.width(), dark.height()) / 4);
    return grey.copy(dark.adjusted(-margin, -margin, margin, margin));
}

class BarcodeTests : public TestDocuments, public testing::WithParamInterface<print::BarcodeKind> {};

// Each row is judged on a crop of its own symbol: a reader finds one Data Matrix on a page and looks for it from the
// middle of the image, and a value that decodes in one row says nothing of another.
TEST_P(BarcodeTests, EveryBarcodeThatAReaderKnowsDecodesToItsValue) {
    const print::BarcodeKind kind = GetParam();
    print::DefaultRenderSettings settings;
    print::Barcodes barcodes(settings, environment.path("lib/barcode_types"));
    const print::BarcodeNames names{[&](int32_t type) {
                                        const print::BarcodeType* known = barcodes.type(type);
                                        return known ? known->name : std::u16string();
                                    },
                                    {}};
    const auto jobs = print(print::barcode_test_name(kind), print::barcode_test_document(kind, names), 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string pdf = pdf_of(jobs[0]);
    const std::vector<BarcodeRow> rows = barcode_rows_of(run("pdftotext", {"-bbox", pdf, "-"}));
    const auto samples = print::barcode_samples(kind);
    ASSERT_EQ(rows.size(), samples.size());
    // The smallest two-dimensional codes are a line high: their modules want the finer render.
    const int dpi = kind == print::BarcodeKind::kOneDimensional ? 300 : 600;
    const auto pixels = [&](double points) { return std::to_string(static_cast<int>(points * dpi / 72)); };
    // A value that the kit refuses, such as an EAN-13 with a wrong check digit, is logged, once for its type.
    const std::string logs = environment.logs();
    size_t judged = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const print::BarcodeSample& sample = samples[i];
        const print::BarcodeType* type = barcodes.type(sample.type);
        const std::string refusal = "barcode type " + std::to_string(sample.type) + " (";
        const bool refused = logs.find(refusal) != std::string::npos;
        EXPECT_EQ(logs.find(refusal), logs.rfind(refusal)) << "type " << sample.type;
        const BarcodeRow& row = rows[i];
        const std::string band = environment.path("tmp/row-" + std::to_string(i));
        run("pdftoppm",
            {"-f", std::to_string(row.page), "-l", std::to_string(row.page), "-r", std::to_string(dpi), "-gray", "-png",
             "-singlefile", "-y", pixels(row.top), "-H", pixels(row.bottom - row.top), pdf, band});
        const QImage symbol = symbol_of(QImage(QString::fromStdString(band + ".png")), std::stoi(pixels(row.left)) + 4);
        const std::string what = "type " + std::to_string(sample.type) + " options " + std::to_string(sample.options) +
                                 " value " + std::string(sample.value);
        if (refused) continue;
        // A type that no reader here knows still draws.
        ASSERT_FALSE(symbol.isNull()) << what << " draws nothing and is not refused";
        if (!type || (type->judge != "zbar" && type->judge != "zxing")) continue;
        ++judged;
        const std::string crop = band + "-symbol.png";
        ASSERT_TRUE(symbol.save(QString::fromStdString(crop)));
        const std::string decoded =
            type->judge == "zbar" ? run("zbarimg", {"-q", "--raw", crop}) : run("ZXingReader", {"-1", crop});
        EXPECT_THAT(decoded, HasSubstr(sample.value)) << what;
    }
    EXPECT_GT(judged, kind == print::BarcodeKind::kOneDimensional ? 40u : 20u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BarcodeTests,
                         testing::Values(print::BarcodeKind::kOneDimensional, print::BarcodeKind::kTwoDimensional));

/// A straight run of dark pixels: a row (or column), and where it begins and ends along it.
struct Stroke {
    int at, from, to;
};

/// The horizontal runs of dark pixels of at least `least` pixels; with `vertical`, the columns' runs.
std::vector<Stroke> strokes_of(const QImage& image, bool vertical, int least) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int lines = vertical ? grey.width() : grey.height();
    const int length = vertical ? grey.height() : grey.width();
    std::vector<Stroke> strokes;
    for (int line = 0; line < lines; ++line) {
        int start = -1;
        for (int i = 0; i <= length; ++i) {
            const bool dark = i < length && qGray(vertical ? grey.pixel(line, i) : grey.pixel(i, line)) < 128;
            if (dark && start < 0) start = i;
            if (!dark && start >= 0) {
                // A stroke as long as the image's side, give or take a pixel, is the page's border, which paper
                // has not.
                if (i - start >= least && i - start < length - 2) strokes.push_back({line, start, i - 1});
                start = -1;
            }
        }
    }
    return strokes;
}

/// The strokes of `a` that `b` has no stroke for within a pixel; a stroke as long as the page's side (a border) is
/// not one.
std::vector<Stroke> unmatched(const std::vector<Stroke>& a, const std::vector<Stroke>& b) {
    std::vector<Stroke> missing;
    for (const Stroke& stroke : a) {
        const bool found = std::any_of(b.begin(), b.end(), [&](const Stroke& other) {
            return std::abs(other.at - stroke.at) <= 1 && std::abs(other.from - stroke.from) <= 1 &&
                   std::abs(other.to - stroke.to) <= 1;
        });
        if (!found) missing.push_back(stroke);
    }
    return missing;
}

TEST_F(TestDocuments, TheWindowDrawsEveryStrokeOfATestPageWhereThePrinterDoes) {
    print::application();
    const std::optional<print::PrinterInfo> found = print::Printers().default_printer();
    ASSERT_TRUE(found);
    const print::PrinterInfo& printer = *found;
    print::SettingsStore store([] { return true; });
    print::PrintSettings settings(store);
    settings.reload_fonts();
    print::MessageSink messages;
    struct Page {
        std::string name, bytes;
        size_t jobs;
    };
    const Page pages[] = {{"fonttest7.qzw", print::font_test_document(7, "fonttest7.qzw"), 1},
                          {"fonttest.qzw", print::all_fonts_test_document(), 1},
                          {"bintest.qzw", print::bin_test_document(), 5},
                          {"barcode.qzw", print::barcode_test_document(print::BarcodeKind::kOneDimensional, {}), 1}};
    for (const Page& page : pages) {
        const size_t before = server.jobs().size();
        const auto jobs = print(page.name, page.bytes, before + page.jobs);
        ASSERT_EQ(jobs.size(), before + page.jobs) << page.name;
        const std::string folder = environment.path("tmp/" + page.name + ".pages");
        fs::create_directories(folder);
        run("pdftoppm", {"-r", "96", "-gray", "-png", "-singlefile", pdf_of(jobs[before]), folder + "/page"});
        QImage printed(QString::fromStdString(folder + "/page.png"));
        ASSERT_FALSE(printed.isNull()) << page.name;
        server.wait_until_idle();

        print::CPrenvoDoc document;
        document.Load({reinterpret_cast<const uint8_t*>(page.bytes.data()), page.bytes.size()});
        print::ViewPrinter view_printer{
            .available = [] { return true; },
            .bins = {},
            .metrics = [&](int32_t form) { return std::optional(print::PdfOutput().metrics(printer, form, 0)); }};
        print::PrenvoView view(document, settings, messages, environment.path("lib/barcode_types"), view_printer);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(printed.width(), printed.height());
        view.show();
        view.document_loaded();
        QCoreApplication::processEvents();
        ASSERT_EQ(view.screen().x, 96);
        // A printer takes nothing outside its printable area, and there the screen draws nothing: the two agree on
        // what lies inside it. The PDF is not clipped, so its render is cut to the area as paper is.
        const print::DeviceRect area =
            print::printable_area(view.page(), view.screen(), 0, {0, 0, printed.width(), printed.height()});
        const QRegion outside =
            QRegion(printed.rect()) - QRegion(area.left, area.top, area.right - area.left, area.bottom - area.top);
        {
            QPainter white(&printed);
            for (const QRect& part : outside) white.fillRect(part, Qt::white);
        }
        const QImage shown = view.viewport()->grab(QRect(0, 0, printed.width(), printed.height())).toImage();
        const std::string kept = build_path("test/output/prenvo/" + page.name);
        fs::create_directories(kept);
        shown.save(QString::fromStdString(kept + "/shown.png"));
        printed.save(QString::fromStdString(kept + "/printed.png"));
        size_t strokes = 0;
        for (const bool vertical : {false, true}) {
            // Longer than a letter's stem, as the line graphics and the underlines are.
            const int least = vertical ? 17 : 20;
            const auto on_screen = strokes_of(shown, vertical, least);
            const auto on_paper = strokes_of(printed, vertical, least);
            strokes += on_paper.size();
            const auto missing = unmatched(on_screen, on_paper);
            const auto extra = unmatched(on_paper, on_screen);
            EXPECT_TRUE(missing.empty() && extra.empty())
                << page.name << (vertical ? " vertical" : " horizontal") << ": " << on_screen.size() << " on screen, "
                << on_paper.size() << " on paper, " << missing.size() << " missing, " << extra.size() << " extra"
                << (missing.empty() ? ""
                                    : ", first at " + std::to_string(missing[0].at) + " " +
                                          std::to_string(missing[0].from) + "-" + std::to_string(missing[0].to))
                << (extra.empty() ? ""
                                  : ", first extra at " + std::to_string(extra[0].at) + " " +
                                        std::to_string(extra[0].from) + "-" + std::to_string(extra[0].to));
        }
        // The bin test's pages are text alone; the others have rulers, underlines or bars.
        if (page.name != "bintest.qzw") {
            EXPECT_GT(strokes, 5u) << page.name;
        }
    }
}

}  // namespace
}  // namespace tarv::test
