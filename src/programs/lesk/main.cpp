// lesk lists every record of a database-call trace log as one line: time, host, process, duration, kind and fields.

#include <cstdio>
#include <cstdlib>
#include <span>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "programs/lesk/listing.h"
#include "table_tools/trace_report.h"

using namespace tarv;

namespace {

using Kind = UsageEntry::Kind;

constexpr std::string_view kFilterHelp = "\n\t\t== 0\tlog type disabled\n\t\t!= 0\tlog type enabled";
const std::string kProcHelp = std::string("Filter process related data").append(kFilterHelp);
const std::string kSessHelp = std::string("Filter session related data").append(kFilterHelp);
const std::string kTransHelp = std::string("Filter transaction related data").append(kFilterHelp);
const std::string kRetryHelp = std::string("Filter retry point related data").append(kFilterHelp);
const std::string kSqlHelp = std::string("Filter query related data").append(kFilterHelp);

const std::vector<UsageEntry> kUsage[] = {
    {{"u", Kind::kFlag, "print usage string"}, {"U"}, {"v", Kind::kFlag, "print version number"}, {"V"}},
    {{"help", Kind::kFlag, "print this information"},
     {"log", Kind::kText, "specify the input file containing the data"}},
    {{"th", Kind::kNumber},
     {"threshold", Kind::kNumber,
      "same as -th\n\t\tFilter all data with a duration shorter than the specified threshold\n\t\tThe threshold is "
      "specified in milli-seconds."},
     {"proc", Kind::kNumber, kProcHelp},
     {"retry", Kind::kNumber, kRetryHelp},
     {"sess", Kind::kNumber, kSessHelp},
     {"sql", Kind::kNumber, kSqlHelp},
     {"trans", Kind::kNumber, kTransHelp}},
    {{"hn"},
     {"hostname", Kind::kFlag, "same as -hn\n\t\tshow the hostname instead of the IP adress"},
     {"nohtml", Kind::kFlag, "generate text output instead of <html>"},
     {"fs", Kind::kText, "set field separator (default \":\") "},
     {"rs", Kind::kText, "set record separator (default \"\\n\") "},
     {"dump"},
     {"cdump"},
     {"xdump"}},
};

constexpr uint32_t kNoHtml = 0x1, kHostNames = 0x2, kHexDump = 0x4, kCharacterDump = 0x8;

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogStderr);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount);

    lesk::ListingOptions options;
    std::string log_file;
    int32_t threshold = 0;
    uint32_t flags = 0;
    TraceLogReader::Filter enable{0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff};
    const Option own_options[] = {
        {"log", &log_file},
        {"th", &threshold},
        {"threshold", &threshold},
        {"proc", &enable[0]},
        {"sess", &enable[1]},
        {"retry", &enable[2]},
        {"trans", &enable[3]},
        {"sql", &enable[4]},
        {"hn", SetBits{&flags, kHostNames}},
        {"hostname", SetBits{&flags, kHostNames}},
        {"nohtml", SetBits{&flags, kNoHtml}},
        {"fs", &options.field_separator},
        {"rs", &options.record_separator},
        {"dump", SetBits{&flags, kHexDump}},
        {"xdump", SetBits{&flags, kHexDump}},
        {"cdump", SetBits{&flags, kCharacterDump}},
    };
    if (!parse_trace_options(argc, argv, trace_options(kUsage, own_options), kUsage)) return EXIT_FAILURE;
    options.html = (flags & kNoHtml) == 0;
    options.host_names = (flags & kHostNames) != 0;
    options.hex_dump = (flags & kHexDump) != 0;
    options.character_dump = (flags & kCharacterDump) != 0;
    options.threshold = static_cast<int64_t>(threshold) * 1000;

    lesk::Listing listing(options);
    if (options.html) std::fputs(trace_html_head("lesk").c_str(), stdout);
    const TraceLogEnd end = read_trace_log(log_file, enable, [&](const BlatRecord& record) {
        const std::string line = listing.list(record);
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
    if (options.html && end.opened) std::fputs(std::string(kTraceHtmlTail).c_str(), stdout);
    return trace_run_status("lesk", log_file, end);
}
