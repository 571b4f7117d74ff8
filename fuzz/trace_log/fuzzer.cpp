// The input is read as a database-call trace log. The reader stays within the input and accounts for every byte up to
// where it stops; the analyser's report and the lister's lines close every link and anchor that they open.
#include <cstdlib>
#include <string>

#include "env/streams/memory_stream.h"
#include "env/trace/trace_reader.h"
#include "programs/lesk/listing.h"
#include "programs/pirok/analysis.h"
#include "programs/pirok/report.h"

namespace {

// Matches do not overlap, since the search resumes behind each one: "aa" is found twice in "aaaa".
// An empty part would keep the loop in place for ever.
size_t count(const std::string& text, std::string_view part) {
    size_t found = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++found;
    return found;
}

// Compares totals, not order. The blank in "<A " keeps other tags that begin with the same letter
// out of the count.
void check_links(const std::string& html) {
    if (count(html, "<A ") != count(html, "</A>")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const StreamPtr stream = smemopen_fixed(bytes, "r");
    smem_end_quietly(*stream);
    TraceLogReader reader(*stream);
    reader.blat_type_enable = {1, 1, 1, 1, 1};
    lesk::ListingOptions listing_options;
    listing_options.hex_dump = listing_options.character_dump = true;
    listing_options.threshold = 1000;
    lesk::Listing listing(listing_options);
    pirok::TraceAnalysis analysis;
    std::string lines;
    size_t accounted = 0;
    BlatRecord record;
    int result;
    while ((result = reader.blat_read(record)) > 0) {
        if (static_cast<size_t>(result) != record.data.size() || record.data.size() > kTraceMaxData) std::abort();
        // A record takes its fixed header and its data from the input, so this sum is where the
        // next one should begin.
        accounted += kTraceHeaderSize + record.data.size();
        const TraceFields fields(record.type, record.data);
        const std::string_view text = fields.text(16, 4);
        // The text has to be a view into the record's own bytes, even when the record is shorter
        // than the place asked for.
        if (!text.empty() && (text.data() < fields.proper().data() ||
                              text.data() + text.size() > fields.proper().data() + fields.proper().size())) {
            std::abort();
        }
        lines += listing.list(record);
        analysis.add(record);
    }
    // A result of 0 is the end of the input, with no byte left over. A negative one is a failed
    // read, which may leave a rest.
    if (result == 0 && accounted != size) std::abort();
    if (reader.offset() > size || accounted > reader.offset()) std::abort();
    analysis.finish();
    // The balance is taken over the lines of all records together, not record by record.
    check_links(lines);
    pirok::ReportOptions options;
    options.top = 3;
    check_links(pirok::write_report(analysis, options));
    return 0;
}
