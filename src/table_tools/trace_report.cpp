#include "table_tools/trace_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "env/system/host_addresses.h"
#include "env/system/version.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {

void ReportText::tag(std::string_view tag) {
    if (html_) contents_.append(tag);
}

void ReportText::tagf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string tag_text = vformatted(format, arguments);
    va_end(arguments);
    tag(tag_text);
}

void ReportText::text(std::string_view text) {
    contents_.append(text);
    column_ += text.size();
}

void ReportText::textf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string formatted_text = vformatted(format, arguments);
    va_end(arguments);
    text(formatted_text);
}

void ReportText::quoted(std::string_view text) {
    column_ += text.size();
    if (!html_) {
        contents_.append(text);
        return;
    }
    for (const char c : text) {
        switch (c) {
            case '<': contents_.append("&lt;"); break;
            case '>': contents_.append("&gt;"); break;
            case '&': contents_.append("&amp;"); break;
            default: contents_.push_back(c);
        }
    }
}

void ReportText::end_line() {
    contents_.append(record_separator_);
    column_ = 0;
}

void ReportText::pad_to(size_t column) {
    if (column_ < column) text(std::string(column - column_, ' '));
}

std::string trace_html_head(std::string_view program) {
    return formatted(
        "<HTML>\n<HEAD><style type=\"text/css\">"
        "a:link {color: blue; text-decoration: none; font-weight: normal}\n"
        "a:visited {color: blue; text-decoration: none; font-weight: normal}\n"
        "a:hover {color: white; background-color: blue; text-decoration: underline; font-weight: bold}\n"
        "a:active {color: white; background-color: black; text-decoration: underline; font-weight: bold}\n"
        "</style>\n<TITLE>\n%.*s output\n</TITLE></HEAD><BODY BGCOLOR=\"#DFDFDF\"><TT>\n<PRE>",
        static_cast<int>(program.size()), program.data());
}

std::string trace_host_name(const TraceHost& host) {
    static std::optional<std::pair<TraceHost, std::string>> last;
    if (!last || last->first != host) last.emplace(host, ipc_host_name(host.address()).substr(0, 31));
    return last->second;
}

double trace_seconds(int64_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}

OperationFigures OperationFigures::from_aggregate(const TraceFields& fields) {
    OperationFigures figures;
    const auto value = [&](size_t offset) { return static_cast<int64_t>(fields.be32(offset)); };
    const int64_t parse = value(8), close = value(60);
    figures.parse = {1, parse, parse, parse};
    size_t offset = 12;
    for (Tally* tally : {&figures.exec, &figures.fetch, &figures.break_}) {
        *tally = {value(offset), value(offset + 4), value(offset + 8), value(offset + 12)};
        offset += 16;
    }
    figures.close = {1, close, close, close};
    return figures;
}

std::vector<std::string> statistics_lines(const OperationFigures& figures) {
    // Four spaces stand over the "  ->" of the lines that show averages.
    constexpr const char* kColumns =
        " %-6s %7s %9s %9s %9s"
        "    "
        " %9s %9s";
    std::vector<std::string> lines{
        formatted(kColumns, "", "count", "total", "first", "max", "avg", "avg w/o max"),
        formatted(kColumns, "------", "------", "------", "------", "------", "------", "-----------")};
    using Tally = OperationFigures::Tally;
    const std::pair<const char*, const Tally*> operations[] = {{"parse", &figures.parse},
                                                               {"exec", &figures.exec},
                                                               {"fetch", &figures.fetch},
                                                               {"break", &figures.break_},
                                                               {"close", &figures.close}};
    for (const auto& [name, tally] : operations) {
        const bool single = tally == &figures.parse || tally == &figures.close;
        std::string line = formatted(" %-6s", name);
        if (single && tally->count < 2) {
            line += formatted(" %7s %9.4f", "", trace_seconds(tally->total));
            lines.push_back(std::move(line));
            continue;
        }
        line += formatted(" %7lld %9.4f", static_cast<long long>(tally->count), trace_seconds(tally->total));
        if (tally != &figures.fetch || tally->count != 0) {
            line += formatted(" %9.4f %9.4f", trace_seconds(tally->first), trace_seconds(tally->max));
        }
        if (!single && tally->count > 1) {
            line += formatted("  -> %9.4f %9.4f", trace_seconds(tally->total / tally->count),
                              trace_seconds((tally->total - tally->max) / (tally->count - 1)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void print_trace_usage(std::span<const std::vector<UsageEntry>> groups, bool help, std::FILE* to) {
    std::fputs("Usage:", to);
    for (const auto& group : groups) {
        std::fputs("\n\t", to);
        for (const UsageEntry& entry : group) {
            std::fprintf(to, " -%.*s%s", static_cast<int>(entry.name.size()), entry.name.data(),
                         entry.kind == UsageEntry::kNumber ? " <n>"
                         : entry.kind == UsageEntry::kText ? " <str>"
                                                           : "");
        }
    }
    std::fputc('\n', to);
    if (!help) return;
    for (const auto& group : groups) {
        for (const UsageEntry& entry : group) {
            if (entry.help.empty()) continue;
            const std::string name(entry.name);
            std::fprintf(to, " -%-14s%.*s\n", name.c_str(), static_cast<int>(entry.help.size()), entry.help.data());
        }
    }
    std::fputc('\n', to);
}

std::vector<Option> trace_options(std::span<const std::vector<UsageEntry>> usage, std::span<const Option> more) {
    const Action print_usage{[usage] { print_trace_usage(usage, false); }, true};
    const Action print_help{[usage] { print_trace_usage(usage, true); }, true};
    const Action version{[] { print_version(); }, true};
    std::vector<Option> options{
        {"u", print_usage}, {"U", print_usage}, {"v", version}, {"V", version}, {"help", print_help}};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

bool parse_trace_options(int argc, char** argv, std::span<const Option> options,
                         std::span<const std::vector<UsageEntry>> usage) {
    const std::span<char* const> arguments(argv, static_cast<size_t>(argc));
    answer_help(arguments, [usage](std::FILE* to) { print_trace_usage(usage, true, to); });
    const int first = al_parse_args(arguments, options);
    if (first >= 0 && first == argc) return true;
    if (first >= 0) std::fprintf(stderr, "Unknown argument: %s\n", argv[first]);
    print_trace_usage(usage, false);
    return false;
}

TraceLogEnd read_trace_log(const std::string& file, const TraceLogReader::Filter& filter,
                           const std::function<void(const BlatRecord&)>& each) {
    const StreamPtr input = file.empty() ? sdopen(0, "r") : sopen_path(file, "r");
    if (!input) return {};
    TraceLogReader reader(*input);
    reader.blat_type_enable = filter;
    BlatRecord record;
    int result;
    while ((result = reader.blat_read(record)) > 0) each(record);
    return {true, result < 0 ? reader.error() : std::string(), reader.records_read()};
}

int trace_run_status(std::string_view program, const std::string& file, const TraceLogEnd& end) {
    const std::string name(program);
    if (!end.opened) {
        std::fprintf(stderr, "%s: cannot open the trace log %s\n", name.c_str(), file.c_str());
        return EXIT_FAILURE;
    }
    const bool written = std::fflush(stdout) == 0;
    if (!end.error.empty()) {
        std::fprintf(stderr, "%s: %s; %llu records were read before it\n", name.c_str(), end.error.c_str(),
                     static_cast<unsigned long long>(end.records));
        return EXIT_FAILURE;
    }
    if (!written) {
        std::fprintf(stderr, "%s: the output could not be written\n", name.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace tarv
