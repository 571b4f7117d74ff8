// The analyser's report: rankings, queries by text, query groups and processes, in HTML or as plain text.
#pragma once

#include <string>

#include "programs/pirok/analysis.h"

namespace tarv::pirok {

struct ReportOptions {
    bool html = true;
    bool show_host = false, show_ip = false;
    bool order_on_id = false;
    int32_t top = 15;
    int32_t line_length = 80;
    std::string field_separator = ":", record_separator = "\n";
    std::string date_format = "%b %d, %T.%2s";
};

std::string write_report(const TraceAnalysis& analysis, const ReportOptions& options);

}  // namespace tarv::pirok
