#pragma once

#include <source_location>

namespace tarv {

/// Who reports.
struct ReportOrigin {
    ReportOrigin(const char* source, const char* function, const char* keyword = nullptr,
                 std::source_location where = std::source_location::current())
        : source(source), function(function), keyword(keyword), line(static_cast<int>(where.line())) {}

    const char* source;
    const char* function;
    const char* keyword;
    int line;
};

/// A fault that the runtime can live with: it goes to the log and, framed, to standard error.
[[gnu::format(printf, 2, 3), gnu::cold]] void ds_keyword_message(ReportOrigin origin, const char* format, ...);

/// A numbered line on standard error.
[[gnu::format(printf, 2, 3)]] void ds_trace_line(const char* name, const char* format, ...);

}  // namespace tarv
