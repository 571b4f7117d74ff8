// A print document: read, then every page drawn and hit-tested on a recording canvas. Nothing of it may be read
// outside the file's buffer.
#include <cstdlib>

#include "print/recording_canvas.h"
#include "print/renderer.h"
#include "text/support/text_environment.h"

using namespace tarv;
using namespace tarv::print;

// Loads the input as a document, checks that the text of each line points into the document's raw
// bytes, and then renders each page twice, the second time with a point to hit. The document and
// renderer are new for each input, while the canvas, fonts, settings and barcodes are built once
// and shared by all runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const test::TextEnvironment environment;
    static DefaultRenderSettings settings;
    static RecordingCanvas canvas({300, 300});
    static FontVariants fonts(settings, canvas, {300, 300}, {96, 96});
    static MessageSink messages;
    static Barcodes barcodes(settings, environment.path("lib/barcode_types"));

    CPrenvoDoc document;
    document.Load({data, size});
    const auto raw = document.raw();
    PageRenderer renderer(document, settings, fonts, &barcodes, messages);
    for (CQzwPage& page : document.pages) {
        for (const CQzwLine& line : page.lines) {
            if (line.text.data() < raw.data() || line.text.data() + line.text.size() > raw.data() + raw.size())
                std::abort();
        }
        // The canvas outlives the input, so without this its recording would carry over from page
        // to page and run to run.
        canvas.clear();
        renderer.RenderPage(page, canvas, document.options.start_font, document.options.left_margin, {0, 0},
                            {0, 0, 2500, 3500});
        // The input's length moves the point sideways: 750 bytes give x = 150, and x stays within
        // 0 to 599.
        renderer.RenderPage(page, canvas, document.options.start_font, document.options.left_margin, {0, 0},
                            {0, 0, 2500, 3500}, DevicePoint{static_cast<int32_t>(size % 600), 30});
    }
    return 0;
}
