// The lister's line for each record of a trace log.
#pragma once

#include <string>
#include <unordered_map>

#include "table_tools/trace_report.h"

namespace tarv::lesk {

struct ListingOptions {
    bool html = true;
    bool host_names = false;
    bool hex_dump = false, character_dump = false;
    int64_t threshold = 0;  // microseconds
    std::string field_separator = ":", record_separator = "\n";
};

class Listing {
public:
    explicit Listing(const ListingOptions& options);

    /// The record's text, or nothing when its duration is below the threshold.
    std::string list(const BlatRecord& record);

private:
    struct Parent {
        TraceHost host;
        int32_t id = 0;
    };

    std::string host_text(const TraceHost& host) const;
    void fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void process_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void session_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void retry_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void transaction_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void query_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void driver_fields(ReportText& out, const BlatRecord& record, const TraceFields& fields);
    void dump(ReportText& out, std::string_view bytes) const;

    const ListingOptions& options_;
    size_t time_width_;
    std::unordered_map<uint64_t, Parent> parents_;
};

}  // namespace tarv::lesk
