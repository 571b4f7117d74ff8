#include "statement/client_statements.h"

#include <optional>

#include "db/classic/interface.h"
#include "db/client/client.h"
#include "sql/statement/classic_interface.h"

namespace tarv {
namespace {

/// A select part's values keep their type from row to row, so that the way they go into the column is worked out once.
class ColumnVariable final : public SqlVariable {
public:
    ColumnVariable(RowBinder& row, const qpd_column* column) : row_(row), column_(column) {}

    void put(const SqlOutput& value) override {
        if (!column_) return;
        if (!writer_ || writer_->type() != value.type) writer_.emplace(*column_, value.type);
        writer_->write(row_.row(), as_text(value.bytes));
    }

    SqlBytesPlace bytes_place(ColumnType type) override {
        if (!column_ || !ColumnWriter(*column_, type).copies_bytes()) return {};
        return {&row_.aimed_row(), column_->offset, column_->size};
    }

private:
    RowBinder& row_;
    const qpd_column* column_;  // null when the row has no place for the value
    std::optional<ColumnWriter> writer_;
};

/// The client has had each column by then, and takes its own delayed locks.
class UnusedRecord final : public SqlRecord {
public:
    void put_row(ConstRow) override {}
    bool takes_row() const override { return false; }
    void lock_row(SqlRowLock) override {}
};

/// Hands the binder's questions to the row, whichever engine asks them.
class RowStatementBinder : public SqlBinder {
public:
    explicit RowStatementBinder(RowBinder& row) : row_(row) {}

private:
    /// The client's caller gets only the error number.
    void report_error(int, std::string_view text) override { c_error_text_add(false, "%s", std::string(text).c_str()); }

    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override {
        return std::make_shared<ColumnVariable>(row_, row_.find_column(name));
    }
    std::shared_ptr<SqlRecord> create_record(std::string_view) override { return std::make_shared<UnusedRecord>(); }

    RowBinder& row_;
};

/// The find commands' queries, which only the classic grammar reads.
class ClassicClientStatement final : public ClientStatement, private RowStatementBinder {
public:
    explicit ClassicClientStatement(RowBinder& row) : RowStatementBinder(row) {}
    ~ClassicClientStatement() override {
        if (query_) classic::SqlClose(std::move(query_));
    }

    bool parse(std::string_view text, int32_t trans_id) {
        query_ = classic::SqlParse(text, trans_id, classic::kParseSilent, *this);
        return query_ != nullptr;
    }

    int bind_input(int number, const SqlInput& value, bool raw) override {
        if (raw) return classic::SqlBindRawAt(*query_, number, std::get<std::string_view>(value));
        return classic::SqlBindAt(*query_, number, value);
    }
    int exec(Compnr compnr) override { return classic::SqlExec(*query_, compnr); }
    int fetch() override { return classic::SqlFetch(*query_); }
    int break_off() override { return classic::SqlBreak(*query_); }
    int close() override { return query_ ? classic::SqlClose(std::move(query_)) : 0; }

private:
    std::unique_ptr<classic::SqlId> query_;
};

/// The reference checks' queries, whose option word names the statement engine.
class EngineClientStatement final : public ClientStatement, private RowStatementBinder {
public:
    explicit EngineClientStatement(RowBinder& row) : RowStatementBinder(row) {}

    bool parse(std::string_view text, int32_t trans_id, StatementPurpose purpose) {
        statement_ =
            SQLClassicStatement::Parse(text, trans_id, static_cast<uint32_t>(purpose) & kSQLClassicSilent, *this);
        return statement_ != nullptr;
    }

    int bind_input(int number, const SqlInput& value, bool raw) override {
        return statement_->BindInput(std::to_string(number), value, raw);
    }
    int exec(Compnr compnr) override { return statement_->Exec(compnr); }
    int fetch() override { return statement_->Fetch(); }
    int break_off() override { return statement_->Break(); }
    int close() override {
        statement_.reset();
        return 0;
    }

private:
    std::unique_ptr<SQLClassicStatement> statement_;
};

class ClientStatementFactory final : public StatementFactory {
public:
    std::unique_ptr<ClientStatement> parse(std::string_view text, int32_t trans_id, StatementPurpose purpose,
                                           RowBinder& binder) override {
        if (purpose == StatementPurpose::kReferences) {
            auto statement = std::make_unique<EngineClientStatement>(binder);
            return statement->parse(text, trans_id, purpose) ? std::move(statement) : nullptr;
        }
        auto statement = std::make_unique<ClassicClientStatement>(binder);
        return statement->parse(text, trans_id) ? std::move(statement) : nullptr;
    }
};

}  // namespace

StatementFactory& client_statement_factory() {
    static ClientStatementFactory factory;
    return factory;
}

}  // namespace tarv
