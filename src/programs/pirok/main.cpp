// pirok reads a database-call trace log and reports which queries cost the most, every query text with the queries
// that used it, the query groups, and every process with its sessions.

#include <cstdio>
#include <cstdlib>
#include <span>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "programs/pirok/analysis.h"
#include "programs/pirok/report.h"
#include "table_tools/trace_report.h"
#include "util/strings.h"

using namespace tarv;

namespace {

using Kind = UsageEntry::Kind;

const std::vector<UsageEntry> kUsage[] = {
    {{"u", Kind::kFlag, "print usage string"},
     {"U"},
     {"v", Kind::kFlag, "print version number"},
     {"V"},
     {"help", Kind::kFlag, "print this information"}},
    {{"log", Kind::kText, "specify the input file containing the data"},
     {"top", Kind::kNumber},
     {"query_len", Kind::kNumber},
     {"line_len", Kind::kNumber}},
    {{"nohtml", Kind::kFlag, "generate text output instead of <html>"},
     {"host", Kind::kFlag, "show the host"},
     {"ip", Kind::kFlag, "show the IP adress instead of the hostname"},
     {"fs", Kind::kText, "set field separator (default \":\") "},
     {"rs", Kind::kText, "set record separator (default \"\\n\") "},
     {"dfmt", Kind::kText, "set date/time format (see strftime). Sub-seconds = %s"},
     {"oid", Kind::kFlag, "sort processes and sessions on id (default on time)"}},
};

constexpr uint32_t kNoHtml = 0x1, kHost = 0x2, kIp = 0x4, kOrderOnId = 0x8;

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogStderr);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount);

    pirok::ReportOptions options;
    if (const auto columns = al_getenv_nonempty("COLUMNS")) {
        if (const auto width = parse_integer<int32_t>(*columns); width && *width >= 11) options.line_length = *width;
    }
    std::string log_file;
    int32_t query_length = -1;
    uint32_t flags = 0;
    const Option own_options[] = {
        {"log", &log_file},
        {"top", &options.top},
        {"query_len", &query_length},
        {"line_len", &options.line_length},
        {"nohtml", SetBits{&flags, kNoHtml}},
        {"host", SetBits{&flags, kHost}},
        {"ip", SetBits{&flags, kIp}},
        {"fs", &options.field_separator},
        {"rs", &options.record_separator},
        {"dfmt", &options.date_format},
        {"oid", SetBits{&flags, kOrderOnId}},
    };
    if (!parse_trace_options(argc, argv, trace_options(kUsage, own_options), kUsage)) return EXIT_FAILURE;
    options.html = (flags & kNoHtml) == 0;
    options.show_host = (flags & kHost) != 0;
    options.show_ip = (flags & kIp) != 0;
    options.order_on_id = (flags & kOrderOnId) != 0;

    pirok::TraceAnalysis analysis;
    const TraceLogEnd end =
        read_trace_log(log_file, {1, 1, 0, 0x7fff, 0x7fff}, [&](const BlatRecord& record) { analysis.add(record); });
    if (!end.opened) return trace_run_status("pirok", log_file, end);
    analysis.finish();
    const std::string report = pirok::write_report(analysis, options);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return trace_run_status("pirok", log_file, end);
}
