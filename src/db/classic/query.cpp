/*
 * Sets up a statement's query with its empty top block, and keeps its errors: a count, the joined
 * texts and the first error number.
 */
#include "db/classic/query.h"

namespace tarv::classic {

qp_query::qp_query(SqlBinder& caller, uint32_t id, std::string_view text)
    : binder(caller), qid(id), pool("sql_select: " + std::string(text)) {
    // The top block draws number 0 from `counts`, and its null parent marks it as the outermost.
    blocks.push_back(pool.make<qp_select>(*this, nullptr));
}

void qp_query::report_error(std::string_view text) {
    ++error_count;
    if (silent) return;
    binder.report_error(line, text);
    if (TT_SQL_TRACE != 0) qp_log(0, "%s", std::string(text).c_str());
}

void qp_query::set_error_number(int number) {
    if (qp_tracing(kQpTraceDetails))
        qp_log(0, "Errno %d for query QID : %u (original %d)\n", number, qid, error_number);
    // 0 means that no error is set. Later numbers are only traced, so the first cause is kept.
    if (error_number == 0) error_number = number;
}

void qp_query::add_error_text(std::string_view text) {
    error_text += text;
    if (qp_tracing(kQpTraceDetails)) qp_log(0, "Errmsg '%s' for query QID : %u\n", error_text.c_str(), qid);
}

void qp_query::qp_where_used(std::string_view name, UsedName kind) {
    if (where_used_mode) binder.where_used(name, kind);
}

}  // namespace tarv::classic
