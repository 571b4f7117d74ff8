/*
 * Hands error texts and numbers to the query that is current, and trace text to a writer or to the
 * standard error stream. The current query is one shared pointer, which QueryErrorScope sets and
 * puts back; while it is null, errors turn into trace lines. The trace has its own writer and
 * gate, so an error that reaches a query does not depend on them.
 */
#include "db/query/diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kBlanksPerLevel = 3;
constexpr int kMaxIndent = 129;

QueryErrors* current_query = nullptr;
QpTraceWriter trace_writer = nullptr;
QpTraceGate trace_gate = nullptr;
QpErrnoSource errno_source = nullptr;

/// A text that no query can take is an inconsistency of the caller; the text itself is only traced.
void text_without_query(const std::string& text) {
    qp_illegal_condition("qc_iface");
    if (qp_tracing(kQpTraceDetails)) qp_log(0, "Errmsg '%s' while no current query\n", text.c_str());
}

}  // namespace

QueryErrorScope::QueryErrorScope(QueryErrors& query) : outer_(std::exchange(current_query, &query)) {}

// Scopes must end in the reverse order of their start, since each puts back the pointer that it
// found.
QueryErrorScope::~QueryErrorScope() {
    current_query = outer_;
}

void qp_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (current_query) {
        current_query->report_error(text);
        return;
    }
    if (errno_source) qp_set_errno(errno_source());
    text_without_query(text);
}

void qp_set_errno_source(QpErrnoSource source) {
    errno_source = source;
}

void qp_set_errno(int number) {
    if (current_query) {
        current_query->set_error_number(number);
    } else if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, "Errno %d while no current query\n", number);
    }
}

void qp_add_errtext(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (current_query) {
        current_query->add_error_text(text);
    } else {
        text_without_query(text);
    }
}

void qp_log(int level, const char* format, ...) {
    if (trace_gate && !trace_gate()) return;
    // Level 2 gives 6 blanks. Level 50 would give 150 and is held at 129, and a negative level
    // gives none.
    std::string text(static_cast<size_t>(std::clamp(level * kBlanksPerLevel, 0, kMaxIndent)), ' ');
    va_list arguments;
    va_start(arguments, format);
    text += vformatted(format, arguments);
    va_end(arguments);
    if (trace_writer) {
        trace_writer(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void qp_set_trace_writer(QpTraceWriter writer, QpTraceGate open) {
    trace_writer = writer;
    // Without a writer the gate is dropped as well, so an earlier gate cannot silence the standard
    // error stream.
    trace_gate = writer ? open : nullptr;
}

// The text is passed as an argument with its length, because a string_view need not end in a nul
// and its percent signs must not be read as a format.
const WireTrace kQpWireTrace{
    [] { return qp_tracing(kQpTraceWire); },
    [](std::string_view text) { qp_log(0, "%.*s", static_cast<int>(text.size()), text.data()); },
};

void qp_illegal_condition(const char* source, int line) {
    qp_log(0, "Illegal condition at %s:%d\n", source, line);
}

}  // namespace tarv
