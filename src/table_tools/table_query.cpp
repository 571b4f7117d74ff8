/*
 * Reads a table through an SQL select, row by row, into one buffer of the caller. A query is
 * opened once, executed for a company, fetched until E_QDM_END_OF_FILE and closed; after that exec
 * and fetch fail with E_QDM_ILLEGAL_STATE. Open, exec and fetch empty the shared error text first,
 * so a message printed belongs to the step that failed.
 */
#include "table_tools/table_query.h"

#include "table_tools/tool_output.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// The SQL layer's explanation of a failed call, as the tools show it.
int with_message(int result) {
    if (result == 0 || qdm_errno == E_QDM_END_OF_FILE || c_error_text().empty()) return result;
    // On a line of its own, which the screen's columns then go on from.
    const std::string text(trim_right(c_error_text()));
    qdm_print_at(0, true, "[%d] %s", qdm_errno, text.c_str());
    return result;
}

}  // namespace

/// Each fetched row goes into the caller's buffer, column by column of the table.
class TableQuery::Receiver final : public RowBinder {
public:
    // The buffer is set once, so each fetch overwrites the row before it.
    Receiver(const qpd_table& table, Row row) : table_(table) { aim(row); }

    const qpd_column* find_column(std::string_view field_name) override {
        // "table.column" is looked up by the part after the first dot; a name without one finds
        // nothing.
        const size_t dot = field_name.find('.');
        return dot == std::string_view::npos ? nullptr : qpd_find_column(table_, field_name.substr(dot + 1));
    }

private:
    // Not a copy: the definition must outlive the query.
    const qpd_table& table_;
};

std::string qdm_table_query_text(std::string_view table, std::string_view order) {
    const std::string name(table), after(order);
    return formatted("select * from %s  %s hint array fetching  and array size 200  and buffer 100 rows  and all rows ",
                     name.c_str(), after.c_str());
}

std::unique_ptr<TableQuery> TableQuery::qdm_table_query_open(const qpd_table& table, Row row, int32_t trans_id,
                                                             std::string_view order) {
    // On the heap, so that its address stays the same for the statement when ownership moves into
    // the TableQuery.
    auto receiver = std::make_unique<Receiver>(table, row);
    c_error_text().clear();
    auto statement = c_parse_statement(qdm_table_query_text(table.name.view(), order), trans_id,
                                       StatementPurpose::kReferences, *receiver);
    if (!statement) {
        qdm_errno = statement.error();
        with_message(-1);
        return nullptr;
    }
    return std::unique_ptr<TableQuery>(new TableQuery(std::move(receiver), std::move(*statement)));
}

TableQuery::TableQuery(std::unique_ptr<Receiver> receiver, std::unique_ptr<ClientStatement> statement)
    : receiver_(std::move(receiver)), statement_(std::move(statement)) {}

// Defined here, where Receiver is complete, as unique_ptr needs to delete it.
TableQuery::~TableQuery() = default;

int TableQuery::qdm_table_query_exec(Compnr compnr) {
    if (!statement_) return qdm_fail(E_QDM_ILLEGAL_STATE);
    c_error_text().clear();
    return with_message(statement_->exec(compnr));
}

int TableQuery::qdm_table_query_fetch() {
    if (!statement_) return qdm_fail(E_QDM_ILLEGAL_STATE);
    c_error_text().clear();
    if (statement_->fetch() == 0) return 0;
    // Both values mean that no row is left; as end of file they print no message.
    if (qdm_errno == 0 || qdm_errno == E_QDM_NO_RECORD) qdm_errno = E_QDM_END_OF_FILE;
    return with_message(-1);
}

int TableQuery::qdm_table_query_close() {
    if (!statement_) return -1;
    const int result = statement_->close();
    // Released even when close failed.
    statement_.reset();
    return result;
}

}  // namespace tarv
