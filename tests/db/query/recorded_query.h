#pragma once

#include <string>
#include <vector>

#include "db/query/diagnostics.h"

namespace tarv::test {

/// The current query of a test. It keeps the errors and the trace.
class RecordedQuery : public QueryErrors {
public:
    /// The trace starts empty: what an earlier query of the process wrote is not this one's.
    RecordedQuery() {
        trace.clear();
        qp_set_trace_writer([](std::string_view text) { trace += text; });
    }
    virtual ~RecordedQuery() { qp_set_trace_writer(nullptr); }

    void report_error(std::string_view text) override { errors.emplace_back(text); }
    void set_error_number(int number) override { error_number = number; }
    void add_error_text(std::string_view text) override { error_text += text; }

    std::vector<std::string> errors;
    int error_number = 0;
    std::string error_text;
    static inline std::string trace;

private:
    QueryErrorScope scope_{*this};
};

}  // namespace tarv::test
