// The SQL that the client itself needs, for its find commands and its reference checks. A query engine provides it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/client/column_writer.h"
#include "db/common/result.h"
#include "db/dictionary/table.h"
#include "db/query/binder.h"

namespace tarv {

/// Where a statement puts what it fetches. Values are encoded as in a row, by their type.
class RowBinder {
public:
    virtual ~RowBinder() = default;

    /// The column that receives a selected column of this full name; null when there is none.
    virtual const qpd_column* find_column(std::string_view field_name) = 0;
    /// The row that the next fetch fills, through a `ColumnWriter` for each of its columns. Not virtual, as each column
    /// of each fetched row asks for it.
    Row row() const { return row_; }
    /// The same, as a place that a variable may read again for each row.
    const Row& aimed_row() const { return row_; }

protected:
    void aim(Row row) { row_ = row; }

private:
    Row row_;
};

/// A parsed query. Operations return 0, or -1 with `qdm_errno` set. Destroying it closes it, if close() has not, and
/// drops the close's result.
class ClientStatement {
public:
    virtual ~ClientStatement() = default;

    /// Copies the value of the parameter :1, :2 and so on; `raw` bytes, a text, are bound as they are.
    virtual int bind_input(int number, const SqlInput& value, bool raw) = 0;
    virtual int exec(Compnr compnr) = 0;
    /// Hands the next row to the binder. After the last it fails with E_QDM_END_OF_FILE or E_QDM_NO_RECORD.
    virtual int fetch() = 0;
    /// Ends the execution; the statement can be executed again.
    virtual int break_off() = 0;
    /// Frees the query; after it only the destructor may be called.
    virtual int close() = 0;
};

/// The option words of `sql_parse` that the client uses.
enum class StatementPurpose : uint32_t { kFind = 1, kReferences = 1025 };

class StatementFactory {
public:
    virtual ~StatementFactory() = default;

    /// Null with `qdm_errno` set. `binder` must outlive the statement.
    virtual std::unique_ptr<ClientStatement> parse(std::string_view text, int32_t trans_id, StatementPurpose purpose,
                                                   RowBinder& binder) = 0;
};

/// Asks the program's factory, and gives the statement or the factory's reason. Without a factory it fails with
/// E_QDM_ILLEGAL_STATE.
DbResult<std::unique_ptr<ClientStatement>> c_parse_statement(std::string_view text, int32_t trans_id,
                                                             StatementPurpose purpose, RowBinder& binder);

}  // namespace tarv
