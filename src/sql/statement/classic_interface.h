// The statement engine behind a handle of the procedural SQL interface: what sql_parse, sql_bind_input, sql_exec,
// sql_fetch and their companions do for a handle of the statement object. The caller's variables and its error
// report are reached only through the handle's binder. Every operation sets `qdm_errno`: 0 or the number of its
// failure, which is also kept with its text for sql_get_error; operations answer 0 or -1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/column_type.h"
#include "db/query/binder.h"
#include "sql/base/exceptions.h"
#include "sql/statement/statement.h"

namespace tarv {

/// The bits of sql_parse's flags that the statement object reads.
enum SQLClassicParseFlag : uint32_t {
    kSQLClassicSilent = 0x001,  // the binder does not hear the errors of the parse
    kSQLClassicMode01 = 0x002,
    kSQLClassicMode02 = 0x004,
    kSQLClassicWhereUsed = 0x008,
    kSQLClassicAnsi = 0x010,
    kSQLClassicMode20 = 0x020,
    kSQLClassicMode200 = 0x100,
};

class SQLClassicStatement {
public:
    enum class Type { kOther = 0, kSelect = 1, kUpdate = 2, kDelete = 4 };

    /// Prepares `text` under the transaction `session_id`; null, with `qdm_errno` set and the error reported unless
    /// the flags say silent. `binder` must outlive the statement.
    static std::unique_ptr<SQLClassicStatement> Parse(std::string_view text, int32_t session_id, uint32_t flags,
                                                      SqlBinder& binder);

    SQLClassicStatement(const SQLClassicStatement&) = delete;
    SQLClassicStatement& operator=(const SQLClassicStatement&) = delete;
    ~SQLClassicStatement();

    /// Binds the first parameter of that name; a positional parameter has none.
    int BindInput(std::string_view name, const SqlInput& value, bool is_raw = false);
    /// Every select target of that name takes the variable; also when none has it.
    int BindSelect(std::string_view name, std::shared_ptr<SqlVariable> variable);
    /// Breaks off an open cursor, binds what was not bound explicitly through the binder, and executes for the
    /// company (its low 16 bits, signed). A query without rows fails with 111.
    int Exec(int32_t compnr);
    /// Hands the next row to the variables; at the end fails with 111 when no row came, else 110.
    int Fetch();
    int SkipRows(int32_t rows, int32_t& skipped);
    int Break();
    int Retry();
    int SaveRetryValues();
    int SetBufferSize(int32_t rows);
    int SetTimeOut(int32_t seconds);

    int32_t ErrorNumber() const { return error_number_; }
    /// Empty when none.
    const std::string& ErrorText() const { return error_text_; }
    Type GetType() const { return type_; }
    bool IsRetryQuery() const;
    const std::string& Text() const { return statement_->GetStatementText(); }
    uint32_t StatementNumber() const { return statement_->GetStatementNumber(); }
    int32_t QueryId() const { return statement_->GetQueryId(); }

    int32_t NumParameters() const { return static_cast<int32_t>(parameters_.size()); }
    /// Empty for a positional parameter; false for a number out of range.
    bool ParameterName(int32_t number, std::string& name) const;
    int32_t NumResultCols() const { return static_cast<int32_t>(columns_.size()); }
    /// False for a number out of range.
    bool SelectTarget(int32_t number, std::string& name, bool& derived) const;

private:
    struct Parameter {
        std::optional<std::string> name;
        int32_t type = 0;
        bool bound = false;
        std::shared_ptr<SqlVariable> variable;
    };
    struct Target {
        std::optional<std::string> name;
        bool derived = false;
        bool bound = false;
        std::shared_ptr<SqlVariable> variable;
    };
    /// How a fetched column reaches its variable: a single number as a number, a single plain text in its own bytes,
    /// anything else, and everything while the dump shows the bytes, through the bytes of the variable's form. A whole
    /// number of four bytes has no range to check, so that an INTEGER value goes to it as it is.
    enum class ColumnRoad : uint8_t { kWholeNumber, kInteger, kDouble, kText, kBytes };
    struct ResultColumn {
        ColumnType type = QDM_NO_TYPE;
        int32_t size = 0;
        int32_t elements = 1;
        SQLValueStore* store = nullptr;
        ColumnRoad road = ColumnRoad::kBytes;
        SqlVariable* variable = nullptr;  // of its select target, while that is bound to it
        SqlNumberPlace place;             // of a whole number's or a double's variable that takes it as it is
    };
    struct SelectStarTable {
        std::string name;
        int32_t for_update = 0;
        std::shared_ptr<SqlRecord> record;
    };

    SQLClassicStatement(SqlBinder& binder, uint32_t flags);

    /// Takes the parameters, result columns, select targets and select-star tables of the prepared statement.
    void Describe();
    /// The statement's first diagnostic record becomes the handle's error, reported when asked; -1.
    int ReportError(bool report = true);
    /// An exception of the engine, its state, message and native error, as the handle's error; -1.
    int SetErrorFromException(const SQLException& exception, bool report = true);
    int SetErrorFromException(std::string_view state, std::string_view message, int32_t code, bool report = true);
    void SetError(int32_t code);
    /// Runs `operation` so that an exception becomes the handle's error and the trace's "<name>() returns -1".
    template <class Operation>
    int Guarded(const char* name, Operation operation);

    int BindValue(int32_t number, const SqlInput& value, bool is_raw);
    int BindUnboundParameters();
    int CreateTargetVariables();
    void CreateStarRecords();
    int TakeValueStores();
    /// The variable of a column's select target, and the place of its number for a column of whole numbers or doubles.
    void TakeVariable(size_t column);
    static ColumnRoad RoadOf(ColumnType type, int32_t elements);
    void PutColumns();
    /// One result column into its variable, by the column's road.
    void PutColumn(const ResultColumn& result, SqlVariable* variable);
    /// A column that takes the road of the bytes.
    void PutBytes(const ResultColumn& result, SqlVariable* variable, bool counts_characters);
    void PutStarRecords();
    int EndOfRows(int result);

    SqlBinder& binder_;
    const uint32_t flags_;
    std::unique_ptr<SQLStatement> statement_;
    Type type_ = Type::kOther;
    std::vector<Parameter> parameters_;
    std::vector<Target> targets_;
    std::vector<ResultColumn> columns_;
    std::vector<SelectStarTable> star_tables_;
    std::string column_bytes_;  // a fetched column in the variable's form, kept so that a row allocates nothing
    int32_t retry_setting_ = 0;
    bool cursor_open_ = false;
    bool first_fetch_ = false;
    int32_t error_number_ = 0;
    std::string error_text_;
};

}  // namespace tarv
