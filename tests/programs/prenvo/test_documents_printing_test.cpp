// The built-in test documents printed from the command line on a CUPS scheduler of the test's own, judged by
// poppler's tools and the barcode readers.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "print/barcodes.h"
#include "print/support/print_server.h"
#include "print/test_documents.h"
#include "support/environment.h"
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

TEST_F(TestDocuments, EveryBarcodeThatAReaderKnowsDecodesToItsValue) {
    print::DefaultRenderSettings settings;
    print::Barcodes barcodes(settings, environment.path("lib/barcode_types"));
    const print::BarcodeNames names{[&](int32_t type) {
                                        const print::BarcodeType* known = barcodes.type(type);
                                        return known ? known->name : std::u16string();
                                    },
                                    {}};
    const auto jobs = print("barcode.qzw", print::barcode_test_document(print::BarcodeKind::kOneDimensional, names), 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string folder = environment.path("tmp/pages");
    fs::create_directories(folder);
    run("pdftoppm", {"-r", "300", "-gray", "-png", pdf_of(jobs[0]), folder + "/page"});
    std::string decoded;
    for (const auto& entry : fs::directory_iterator(folder))
        decoded += run("zbarimg", {"-q", "--raw", entry.path().string()});
    // A value that the kit refuses, such as an EAN-13 with a wrong check digit, is logged, once for its type.
    const std::string logs = environment.logs();
    size_t judged = 0;
    for (const print::BarcodeSample& sample : print::barcode_samples(print::BarcodeKind::kOneDimensional)) {
        const print::BarcodeType* type = barcodes.type(sample.type);
        if (!type || type->judge != "zbar") continue;
        ++judged;
        const std::string refusal = "barcode type " + std::to_string(sample.type) + " (";
        if (decoded.find(sample.value) != std::string::npos) continue;
        EXPECT_THAT(logs, HasSubstr(refusal)) << "type " << sample.type << " neither decodes nor is refused";
        EXPECT_EQ(logs.find(refusal), logs.rfind(refusal)) << "type " << sample.type;
    }
    EXPECT_GT(judged, 40u);
}

}  // namespace
}  // namespace tarv::test
