// Where the errors and the traces of query processing go. The client and the driver each say where.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "util/bit_mask.h"

namespace tarv {

/// The outcome of a step that asks a question: does the condition hold, is there a next row, a value?
/// kError has been reported to the current query.
enum class QpResult : int8_t { kError = -1, kYes = 0, kNo = 1 };

constexpr QpResult yes_if(bool answer) {
    return answer ? QpResult::kYes : QpResult::kNo;
}

/// A query, as far as it takes the errors that are found while working for it.
class QueryErrors {
public:
    virtual void report_error(std::string_view text) = 0;
    virtual void set_error_number(int number) = 0;
    virtual void add_error_text(std::string_view text) = 0;

protected:
    ~QueryErrors() = default;
};

/// Makes a query the target of qp_error() and its kin while it is in scope. Scopes nest.
class QueryErrorScope {
public:
    explicit QueryErrorScope(QueryErrors& query);
    ~QueryErrorScope();
    QueryErrorScope(const QueryErrorScope&) = delete;
    QueryErrorScope& operator=(const QueryErrorScope&) = delete;

private:
    QueryErrors* outer_;
};

/// Reports an error to the current query. Without one, the trace says "Illegal condition", and the number that the
/// program would have given the error and the text itself only under kQpTraceDetails.
[[gnu::format(printf, 1, 2)]] void qp_error(const char* format, ...);

/// The number that the program gives an error of qp_error(); without a source the error has none of its own.
using QpErrnoSource = int (*)();
void qp_set_errno_source(QpErrnoSource source);

/// Gives the current query its error number. The query keeps the first one.
void qp_set_errno(int number);

/// Adds to the current query's error text; without one, the same as qp_error().
[[gnu::format(printf, 1, 2)]] void qp_add_errtext(const char* format, ...);

/// The bits of TT_SQL_TRACE.
enum QpTrace : uint32_t {
    kQpTraceTokens = 0x1,
    kQpTracePlanner = 0x2,
    kQpTraceQueryDump = 0x4,
    kQpTraceDriverTree = 0x8,
    kQpTraceEvaluation = 0x10,
    kQpTraceQueryText = 0x20,
    kQpTraceDetails = 0x40,
    kQpTraceFetchTimes = 0x80,
    kQpTraceMatrix = 0x200,
    kQpTraceCalls = 0x400,
    kQpTraceChain = 0x800,
    kQpTraceDriverPlan = 0x1000,
    kQpTraceWire = 0x4000,
    kQpTraceDistribution = 0x10000,
    kQpTraceTimeStamps = 0x20000,
};

/// The trace word of this program's query processor.
inline BitMask<QpTrace> TT_SQL_TRACE;

/// Whether any of `bits` is switched on.
inline bool qp_tracing(uint32_t bits) {
    return TT_SQL_TRACE.any(bits);
}

/// Writes to the trace: three blanks for each level, then the text. Adds no newline.
[[gnu::format(printf, 2, 3)]] void qp_log(int level, const char* format, ...);

/// Sends the trace somewhere else than to the standard error stream; null restores that. While `open` answers
/// false, nothing is formatted or written.
using QpTraceWriter = void (*)(std::string_view text);
using QpTraceGate = bool (*)();
void qp_set_trace_writer(QpTraceWriter writer, QpTraceGate open = nullptr);

/// Where the trace of the items on a wire goes: whether it is on, asked as a message begins, and what takes its
/// text. Most messages are traced by the query processor's; the driver traces its requests on tables apart.
struct WireTrace {
    bool (*on)();
    void (*write)(std::string_view text);
};

/// Under kQpTraceWire, through qp_log().
extern const WireTrace kQpWireTrace;

/// Traces an internal inconsistency under the given source name. The program goes on.
void qp_illegal_condition(const char* source, int line = static_cast<int>(std::source_location::current().line()));

}  // namespace tarv
