// What the trace-log analyser and lister write alike: the report's lines with their tags, the HTML head, host texts,
// the statistics of a query's operations, and the usage text of their options.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/settings/options.h"
#include "env/trace/trace_reader.h"

namespace tarv {

/// A report being written: tags are left out in text mode, and the column counts the characters without tags.
class ReportText {
public:
    ReportText(bool html, std::string record_separator) : html_(html), record_separator_(std::move(record_separator)) {}

    bool html() const { return html_; }
    size_t column() const { return column_; }
    /// Written only in HTML mode, and not counted.
    void tag(std::string_view tag);
    [[gnu::format(printf, 2, 3)]] void tagf(const char* format, ...);
    void text(std::string_view text);
    [[gnu::format(printf, 2, 3)]] void textf(const char* format, ...);
    /// A text of the traced program, whose characters that HTML reads as markup are escaped in HTML mode.
    void quoted(std::string_view text);
    void end_line();
    void indent(int level) { text(std::string(3 * static_cast<size_t>(level), ' ')); }
    void pad_to(size_t column);
    void label(std::string_view label, size_t column = 20) {
        text(label);
        pad_to(column);
    }
    const std::string& contents() const { return contents_; }

private:
    bool html_;
    std::string record_separator_;
    std::string contents_;
    size_t column_ = 0;
};

/// From "<HTML>" to "<PRE>", titled "NAME output".
std::string trace_html_head(std::string_view program);
inline constexpr std::string_view kTraceHtmlTail = "</PRE></TT></BODY></HTML>\n";

/// The name that the name service gives the address, at most 31 characters; "unknown" when there is none.
/// The last lookup is remembered.
std::string trace_host_name(const TraceHost& host);

/// Microseconds as seconds, as "%*.Nf".
double trace_seconds(int64_t microseconds);

/// A query's operations as an aggregate record gives them, in microseconds.
struct OperationFigures {
    struct Tally {
        int64_t count = 0, total = 0, first = 0, max = 0;
    };
    Tally parse, exec, fetch, break_, close;

    /// From the fields of an aggr or dbs_aggr record.
    static OperationFigures from_aggregate(const TraceFields& fields);
};

/// The statistics block: a header line, a dash line and one line for each operation, without line ends.
std::vector<std::string> statistics_lines(const OperationFigures& figures);

/// An option in the usage text: its name, whether it takes a number or a text, and its help text if any.
struct UsageEntry {
    std::string_view name;
    enum Kind { kFlag, kNumber, kText } kind = kFlag;
    std::string_view help;
};

/// "Usage:", each group after "\n\t" as " -NAME" with " <n>" or " <str>", a newline; with `help` the help texts.
void print_trace_usage(std::span<const std::vector<UsageEntry>> groups, bool help, std::FILE* to = stderr);

/// The options -u, -U, -v, -V and -help, which end the program after their text; `more` follows them.
std::vector<Option> trace_options(std::span<const std::vector<UsageEntry>> usage, std::span<const Option> more);

/// Parses the options; any other argument, an unknown option or a missing value gives the usage text and false.
bool parse_trace_options(int argc, char** argv, std::span<const Option> options,
                         std::span<const std::vector<UsageEntry>> usage);

/// How the reading of a whole log ended: `error` is empty when the log was read to its end.
struct TraceLogEnd {
    bool opened = false;
    std::string error;
    uint64_t records = 0;  // read before the end or the error
};

/// Reads the log in `file`, or standard input when the name is empty, and hands `each` the records of the types that
/// `filter` enables.
TraceLogEnd read_trace_log(const std::string& file, const TraceLogReader::Filter& filter,
                           const std::function<void(const BlatRecord&)>& each);

/// The exit status once the output is written: 1 after saying why the log could not be opened or read to its end, or
/// why the output could not be written.
int trace_run_status(std::string_view program, const std::string& file, const TraceLogEnd& end);

}  // namespace tarv
