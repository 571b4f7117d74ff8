/*
 * Runs SQL statements for 4GL programs, moving values between the statement and the program's
 * variables. Parse prepares the text and describes parameters and result columns; Exec binds what
 * the caller left unbound through the binder, runs the statement and takes the addresses of the
 * column values; Fetch then copies each row into the variables and records. Targets and columns
 * share their index, and each column has a road, chosen at parse time, that says how its value
 * travels. Most calls answer 0 or -1 and leave the cause in the handle's error fields and in
 * qdm_errno.
 */
#include "sql/statement/classic_interface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "db/client/client.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/client/extvar_conversion.h"
#include "sql/statement/statement_trace.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr int32_t kNativeBadQuery = 301;  // the native error of the handle's own refusals
constexpr int32_t kNativeSyntax = 302;    // and of a result column that cannot be bound
constexpr size_t kLongestReport = 1023;   // of a text passed to the error hook
// Every prepare of the interface has mode bit 0x04, which puts a clear-unreferenced operator on top of a query: 4GL
// programs know no NULL.
constexpr uint32_t kModeAlways = 0x04;
constexpr int32_t kRetryWithLocks = 2;  // the retry setting under which a row is locked in a new set
constexpr int kMessageBuffer = 1024;

/// The prepare mode for the parse flags.
uint32_t prepare_mode(uint32_t flags) {
    uint32_t mode = kModeAlways;
    if (flags & kSQLClassicMode01) mode |= 0x01;
    if (flags & kSQLClassicMode02) mode |= 0x02;
    if (flags & kSQLClassicAnsi) mode |= 0x10;
    if (flags & kSQLClassicMode20) mode |= 0x20;
    if (flags & kSQLClassicMode200) mode |= 0x200;
    return mode;
}

/// The 4GL type and size of a result column; none for a type that no 4GL variable holds.
std::optional<std::pair<ColumnType, int32_t>> variable_type(const ColumnDescriptor& column) {
    // Numbers, dates and times get a fixed size, the other types the length of the column.
    // Describe refuses a column that falls to the default with HYL01.
    switch (column.type) {
        case QUARL_INTEGER: return std::pair{QDM_LONG, 4};
        case QUARL_STRING: return std::pair{QDM_STRING, column.length};
        case QUARL_REAL: return std::pair{QDM_DOUBLE, 8};
        case QUARL_DATE: return std::pair{QDM_DATE, 4};
        case QUARL_TIMESTAMP: return std::pair{QDM_TIME, 4};
        case QUARL_RAW: return std::pair{QDM_RAW, column.length};
        case QUARL_ML_STRING: return std::pair{QDM_MULTI_LANGUAGE, column.length};
        case QUARL_BLOB: return std::pair{QDM_BLOB, column.length};
        default: return std::nullopt;
    }
}

// A name that starts with a digit, such as "1", stands for no variable that the binder could
// create, so the caller has to bind it. The cast is needed because isdigit is undefined for
// negative char values.
bool is_pseudo_variable(const std::optional<std::string>& name) {
    return name && !name->empty() && std::isdigit(static_cast<unsigned char>((*name)[0]));
}

bool debugs_put_extvar() {
    // Read once from the environment of the process, and again after the process is pointed at another.
    static std::optional<bool>& debugs = forgettable(*new std::optional<bool>);
    if (!debugs) {
        const char* setting = std::getenv("TARV_DEBUG_PUT_EXTVAR");
        // atoi decides: "1" switches the dump on, while "0" and a text without a leading number
        // leave it off.
        debugs = setting != nullptr && std::atoi(setting) != 0;
    }
    return *debugs;
}

void dump_put_extvar(const SqlOutput& output) {
    std::fprintf(stderr,
                 "put_extvar(): size = %u type = %d dept = %d data =", static_cast<unsigned>(output.bytes.size()),
                 output.type, output.elements);
    // Example: 12 bytes in 3 elements print as three groups of 4 bytes. With no elements only the
    // heading is printed, and the test avoids a division by zero.
    const size_t each = output.elements > 0 ? output.bytes.size() / output.elements : 0;
    for (size_t element = 0; element < output.elements; ++element) {
        std::fputs(" '", stderr);
        for (size_t i = 0; i < each; ++i)
            std::fprintf(stderr, "%02x", static_cast<unsigned char>(output.bytes[element * each + i]));
        std::fputs("'", stderr);
    }
    std::fputs("\n", stderr);
}

/// Runs the conversion of a column's value. False when it failed in a way that leaves the variable as it was, so that
/// the row goes on.
template <class Conversion>
bool converted(Conversion&& conversion) {
    // Database errors and lack of memory go on to Guarded, which ends the call with -1; only other
    // exceptions are logged and swallowed.
    try {
        conversion();
        return true;
    } catch (const SQLException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        log_mesg("sql", 0, "Unexpected exception");
        return false;
    }
}

/// As a plain text variable takes a text: up to its first NUL, as much as fits, and blanks behind it.
void put_padded_text(std::span<char> field, std::string_view text) {
    // Cut to the field first, so the search for a NUL stays within its size. Example: in a field
    // of 5, "abcdefg" becomes "abcde", and "ab", NUL, "cd" becomes "ab" and three blanks.
    const std::string_view kept = up_to_nul(text.substr(0, field.size()));
    // A NULL column comes as an empty view without storage, which memcpy may not be given.
    if (!kept.empty()) std::memcpy(field.data(), kept.data(), kept.size());
    std::memset(field.data() + kept.size(), ' ', field.size() - kept.size());
}

}  // namespace

// The binder is held by reference, so it has to outlive the handle; the where-used hook set in
// Parse refers to it as well.
SQLClassicStatement::SQLClassicStatement(SqlBinder& binder, uint32_t flags)
    : binder_(binder), flags_(flags), statement_(std::make_unique<SQLStatement>()) {}

SQLClassicStatement::~SQLClassicStatement() = default;

std::unique_ptr<SQLClassicStatement> SQLClassicStatement::Parse(std::string_view text, int32_t session_id,
                                                                uint32_t flags, SqlBinder& binder) {
    // Cleared first because the end of Parse goes by it: the handle is returned only if qdm_errno
    // is still 0 there.
    qdm_errno = 0;
    const bool report = (flags & kSQLClassicSilent) == 0;
    std::unique_ptr<SQLClassicStatement> handle;
    try {
        handle.reset(new SQLClassicStatement(binder, flags));
    } catch (const std::bad_alloc&) {
        qdm_errno = E_QDM_MEMORY;
        return nullptr;
    }
    try {
        SQLStatement& statement = *handle->statement_;
        if (flags & kSQLClassicWhereUsed) {
            statement.SetWhereUsedHook([&binder](std::string_view name, SQLWhereUsedKind kind) {
                // Such an object is made ahead of every call that this code makes on the binder.
                const SqlHooksOf hooks(SqlEngine::kStatementEngine);
                binder.where_used(name, kind == kWhereUsedTable ? UsedName::kTable : UsedName::kColumn);
            });
        }
        // Prepare takes a C string, and a string_view need not end in a NUL.
        const std::string copy(text);
        if (statement.Prepare(copy.c_str(), session_id, prepare_mode(flags)) != 0) {
            handle->ReportError(report);
            // A diagnostic with native error 0, or none at all, leaves qdm_errno at 0, and the
            // refused statement would be returned as a good handle.
            if (qdm_errno == 0) qdm_errno = E_QDM_BAD_QUERY;
        } else {
            handle->Describe();
        }
    } catch (const std::bad_alloc&) {
        qdm_errno = E_QDM_MEMORY;
    } catch (const SQLException& exception) {
        handle->SetErrorFromException(exception, report);
        if (sql_statement_tracing()) {
            const uint32_t number = handle->StatementNumber();
            sql_statement_trace(number, "sql_parse() returns NULL");
            sql_statement_trace(number, "    %s", handle->error_text_.c_str());
        }
    }
    if (qdm_errno != 0) return nullptr;
    return handle;
}

// Reads from the prepared statement what later calls need: its type, the star tables, the
// parameters and, for a query only, the result columns. Star records and variables are left empty
// here; Exec creates them.
void SQLClassicStatement::Describe() {
    SQLStatement& statement = *statement_;
    int32_t type = 0;
    if (statement.GetStatementType(&type) != 0) throw SQLException("QP000", 0, "GetStatementType failed");
    switch (type) {
        case SQLVTreeData::kSelect: type_ = Type::kSelect; break;
        case SQLVTreeData::kUpdate: type_ = Type::kUpdate; break;
        case SQLVTreeData::kDelete: type_ = Type::kDelete; break;
        default: log_mesg("sql", 0, "Unexpected statement type %d", type);
    }
    retry_setting_ = statement.GetRetrySetting();

    const SQLSelectStarTables* tables = nullptr;
    statement.GetSelectStarTables(&tables);
    if (tables != nullptr) {
        for (const SQLSelectStarTable& table : *tables)
            star_tables_.push_back({table.table_name, table.for_update, {}});
    }

    int32_t count = 0;
    statement.NumParameters(&count);
    // A negative count is raised to 0, since as size_t it would ask for an enormous reserve.
    parameters_.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t number = 0; number < count; ++number) {
        const char* name = nullptr;
        int32_t parameter_type = 0;
        statement.GetParameterName(number, &name, &parameter_type);
        // A parameter without a name is kept to hold its number: BindInput passes over it, and
        // BindUnboundParameters refuses it with HYL03.
        parameters_.push_back({name ? std::optional<std::string>(name) : std::nullopt, parameter_type, false, {}});
    }
    if (type_ != Type::kSelect) return;

    statement.NumResultCols(&count);
    targets_.reserve(static_cast<size_t>(std::max(count, 0)));
    columns_.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t column = 0; column < count; ++column) {
        const char* name = nullptr;
        int32_t derived = 0;
        statement.GetResultColParameterName(column, &name, &derived);
        if (name == nullptr) {
            throw SQLException("HYL06", kNativeSyntax,
                               "select item " + std::to_string(column + 1) + " must be bound explicitly");
        }
        targets_.push_back({name, derived == 1, false, {}});
        const ColumnDescriptor* descriptor = nullptr;
        statement.GetColumnDescriptor(column, &descriptor);
        const auto variable = variable_type(*descriptor);
        if (!variable) {
            throw SQLException("HYL01", kNativeBadQuery,
                               "select item " + std::to_string(column + 1) + " has a type that no variable holds");
        }
        const ColumnType type = variable->first;
        // Added in step with targets_, so that one index serves both. The value store stays null
        // until TakeValueStores fills it, so rows can be put only after an execution.
        columns_.push_back({type, variable->second, descriptor->depth, nullptr, RoadOf(type, descriptor->depth)});
    }
}

// Answers -1 on every path, so callers return it directly. Only the first diagnostic record is
// read; without one the handle's error is cleared, but qdm_errno stays as it was.
int SQLClassicStatement::ReportError(bool report) {
    char state[6] = "";
    char message[kMessageBuffer] = "";
    int32_t native = 0;
    int32_t line = 0;
    const int16_t result = statement_->GetDiagRec(1, state, &native, message, sizeof message, nullptr, &line);
    if (result == kSQLNoData) {
        error_number_ = 0;
        error_text_.clear();
        return -1;
    }
    if (result != 0) {
        log_mesg("sql", 0, result == -1 ? "Unexpected SQL_ERROR returned by GetDiagRec" : "Unexpected return code %d",
                 result);
        return -1;
    }
    error_number_ = native;
    // Example: state HYL02, native error 301 and message "x" give "SQLState HYL02: x (error 301)".
    // An empty message is replaced by the text of the native error, and a native error of 0 adds
    // no suffix.
    error_text_ = std::string("SQLState ") + state + ": " + (message[0] != '\0' ? message : qdm_errno_text(native));
    if (native != 0) error_text_ += " (error " + std::to_string(native) + ")";
    qdm_errno = error_number_;
    if (report) {
        const SqlHooksOf hooks(SqlEngine::kStatementEngine);
        binder_.report_error(line, error_text_);
    }
    return -1;
}

int SQLClassicStatement::SetErrorFromException(const SQLException& exception, bool report) {
    return SetErrorFromException(exception.GetSQLState(), exception.GetMessage(), exception.GetNativeError(), report);
}

int SQLClassicStatement::SetErrorFromException(std::string_view state, std::string_view message, int32_t code,
                                               bool report) {
    error_number_ = code;
    qdm_errno = code;
    error_text_ = "SQLState " + std::string(state) + ": " + std::string(message) + " (" + std::to_string(code) + ")";
    if (report) {
        const SqlHooksOf hooks(SqlEngine::kStatementEngine);
        binder_.report_error(0, std::string_view(error_text_).substr(0, kLongestReport));
    }
    return -1;
}

// For outcomes that have a number but no message, such as the end of the rows. The text is emptied
// so that an older message does not stand beside the new number, and the error hook is not called.
void SQLClassicStatement::SetError(int32_t code) {
    error_number_ = code;
    error_text_.clear();
    qdm_errno = code;
}

// Runs one interface call and turns its exceptions into -1 with the error stored: lack of memory
// as E_QDM_MEMORY, an SQLException under its own number. Exceptions of other types pass through. A
// -1 that the operation returns itself goes out without the trace line.
template <class Operation>
int SQLClassicStatement::Guarded(const char* name, Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        SetError(E_QDM_MEMORY);
    } catch (const SQLException& exception) {
        SetErrorFromException(exception);
    }
    sql_statement_trace(StatementNumber(), "%s() returns -1", name);
    return -1;
}

int SQLClassicStatement::BindValue(int32_t number, const SqlInput& value, bool is_raw) {
    SQLStatement& statement = *statement_;
    int32_t result = 0;
    if (const auto* integer = std::get_if<int32_t>(&value)) {
        result = statement.BindInteger(number, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        result = statement.BindReal(number, *real);
    } else {
        const std::string_view text = std::get<std::string_view>(value);
        // Raw data keeps all its bytes, while a string ends at its first NUL: "ab", NUL, "cd"
        // binds 5 bytes as raw and 2 as string. A parameter of raw type takes the raw way even
        // when the caller did not ask for it.
        if (is_raw || parameters_[static_cast<size_t>(number)].type == QUARL_RAW) {
            result = statement.BindRaw(number, text.data(), static_cast<uint32_t>(text.size()));
        } else {
            const std::string_view bytes = up_to_nul(text);
            result = statement.BindString(number, bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
    }
    return result == 0 ? 0 : ReportError();
}

int SQLClassicStatement::BindInput(std::string_view name, const SqlInput& value, bool is_raw) {
    return Guarded("sql_bind_input", [&] {
        for (size_t number = 0; number < parameters_.size(); ++number) {
            Parameter& parameter = parameters_[number];
            // The first parameter of the name takes the value and ends the search; nameless ones
            // cannot match.
            if (!parameter.name || *parameter.name != name) continue;
            // Bound even when the statement refuses the value: its execution then says that it lacks one, rather
            // than take another from the binder.
            parameter.bound = true;
            return BindValue(static_cast<int32_t>(number), value, is_raw);
        }
        throw SQLException("HYL02", kNativeBadQuery, "Unknown input parameter '" + std::string(name) + "'");
    });
}

// Unlike BindInput, this binds every target of the name, which then share the variable, and an
// unknown name is no error. A null variable counts as bound too: the column's values are then
// dropped.
int SQLClassicStatement::BindSelect(std::string_view name, std::shared_ptr<SqlVariable> variable) {
    for (size_t number = 0; number < targets_.size(); ++number) {
        Target& target = targets_[number];
        if (target.name != name) continue;
        target.bound = true;
        // Bound again while a cursor is open, the column's next value goes to the new variable.
        target.variable = variable;
        if (number < columns_.size()) TakeVariable(number);
    }
    return 0;
}

// Gives each parameter that BindInput did not reach the present value of the variable of its name.
// Such a parameter stays unbound, so its value is read again at every Exec, while the variable
// itself is created once and kept.
int SQLClassicStatement::BindUnboundParameters() {
    const SqlHooksOf hooks(SqlEngine::kStatementEngine);
    for (size_t number = 0; number < parameters_.size(); ++number) {
        Parameter& parameter = parameters_[number];
        if (parameter.bound) continue;
        if (!parameter.name) {
            throw SQLException("HYL03", kNativeBadQuery,
                               "Parameter number " + std::to_string(number + 1) + " not bound before sql_exec");
        }
        if (is_pseudo_variable(parameter.name)) {
            throw SQLException("HYL03", kNativeBadQuery,
                               "Pseudo variable '" + *parameter.name + "' not bound before sql_exec");
        }
        if (!parameter.variable) parameter.variable = binder_.create_variable(*parameter.name);
        if (!parameter.variable) {
            throw SQLException("HYL04", kNativeBadQuery, "External variable '" + *parameter.name + "' not found");
        }
        const std::optional<SqlInput> value = parameter.variable->get();
        if (!value) {
            throw SQLException("HYL05", kNativeBadQuery,
                               "Get value of external variable '" + *parameter.name + "' failed");
        }
        // BindValue has already recorded the error, so only the -1 is passed on; the refusals
        // above are thrown and recorded by Guarded.
        if (BindValue(static_cast<int32_t>(number), *value, false) != 0) return -1;
    }
    return 0;
}

// Finds variables for the targets that BindSelect did not reach and keeps them for later
// executions. A missing one stops Exec before the statement runs.
int SQLClassicStatement::CreateTargetVariables() {
    const SqlHooksOf hooks(SqlEngine::kStatementEngine);
    for (Target& target : targets_) {
        if (target.bound) continue;
        if (is_pseudo_variable(target.name)) {
            throw SQLException("HYL03", kNativeBadQuery,
                               "Pseudo variable '" + *target.name + "' not bound before sql_exec");
        }
        if (!target.variable) target.variable = binder_.create_variable(*target.name);
        if (!target.variable) {
            throw SQLException("HYL04", kNativeBadQuery, "External variable '" + *target.name + "' not found");
        }
    }
    return 0;
}

// Each record is made once and used again by later executions. A binder that gives none is
// tolerated: PutStarRecords skips the table, and the next Exec asks again.
void SQLClassicStatement::CreateStarRecords() {
    const SqlHooksOf hooks(SqlEngine::kStatementEngine);
    for (SelectStarTable& table : star_tables_) {
        if (table.record) continue;
        table.record =
            table.for_update == 1 ? binder_.create_record_for_update(table.name) : binder_.create_record(table.name);
    }
}

// Has to follow each Exec and Retry, since the rows are read through the addresses taken here.
// Without result columns, as for an update or delete, it does nothing.
int SQLClassicStatement::TakeValueStores() {
    for (size_t column = 0; column < columns_.size(); ++column) {
        if (statement_->GetValueStoreAddr(static_cast<int32_t>(column), &columns_[column].store) != 0) {
            return ReportError();
        }
        TakeVariable(column);
    }
    return 0;
}

// The column borrows a plain pointer that its target keeps alive, so it must be taken again
// whenever the target's variable changes. The place is cleared first, so that none of an earlier
// variable remains; only two roads use one.
void SQLClassicStatement::TakeVariable(size_t column) {
    ResultColumn& result = columns_[column];
    SqlVariable* const variable = targets_[column].variable.get();
    result.variable = variable;
    result.place = {};
    if (variable && result.road == ColumnRoad::kWholeNumber) result.place = variable->whole_number_place();
    if (variable && result.road == ColumnRoad::kDouble) result.place = variable->real_place();
}

int SQLClassicStatement::Exec(int32_t compnr) {
    return Guarded("sql_exec", [&] {
        // A cursor that cannot be closed is reported, but the new execution goes on.
        if (cursor_open_ && type_ == Type::kSelect && statement_->Break() != 0) ReportError();
        // Cleared before the steps that can fail, so that after a failed Exec neither Break nor
        // the next Exec tries to close a cursor.
        cursor_open_ = false;
        if (BindUnboundParameters() != 0) return -1;
        // The variables have to exist before TakeValueStores copies their pointers into the
        // columns.
        CreateTargetVariables();
        CreateStarRecords();
        // The low 16 bits of the number are passed on with their sign: 100 stays 100, and -1
        // becomes 4294967295.
        const int32_t result = statement_->Exec(static_cast<uint32_t>(static_cast<int16_t>(compnr)), nullptr);
        if (result == kSQLNoData) {
            SetError(E_QDM_NO_RECORD);
            return -1;
        }
        if (result != 0) return ReportError();
        if (TakeValueStores() != 0) return -1;
        cursor_open_ = true;
        // Lets EndOfRows tell an empty result from the end of one that gave rows.
        first_fetch_ = true;
        return 0;
    });
}

// Chooses the cheapest way that fits the column. Arrays, and every column while the dump is on,
// take the byte road, the only one that dumps. Example: a string column of depth 1 takes kText,
// the same column with depth 3 kBytes. The three types under has_range go through
// sql_extvar_integer for every value; other integer types skip it for plain integers.
SQLClassicStatement::ColumnRoad SQLClassicStatement::RoadOf(ColumnType type, int32_t elements) {
    if (elements != 1 || debugs_put_extvar()) return ColumnRoad::kBytes;
    if (is_integer_type(type)) {
        const bool has_range = type == QDM_CHAR || type == QDM_ENUM || type == QDM_SHORT;
        return has_range ? ColumnRoad::kInteger : ColumnRoad::kWholeNumber;
    }
    if (type == QDM_DOUBLE) return ColumnRoad::kDouble;
    return type == QDM_STRING || type == QDM_MBSTRING ? ColumnRoad::kText : ColumnRoad::kBytes;
}

void SQLClassicStatement::PutColumns() {
    // Each result column has its select target, in the same place. A whole number for a variable that takes it as it
    // is, the most common column of all, goes straight into its cell, and so does a double. The cell is found from
    // its place at every row, since the program may move the variable's storage, or take it, between rows.
    const ResultColumn* const first = columns_.data();
    const ResultColumn* const end = first + columns_.size();
    for (const ResultColumn* result = first; result != end; ++result) {
        const SQLValueStore& value = *result->store;
        if (result->road == ColumnRoad::kWholeNumber) {
            // The road comes from the column's declared type, so each row's value is still checked
            // for its type and for NULL. If a check fails, or the variable offers no cell,
            // PutColumn below does the work.
            if (value.GetType() == QUARL_INTEGER && !value.IsNull()) [[likely]] {
                if (int32_t* const cell = result->place.cell<int32_t>()) [[likely]] {
                    *cell = value.GetInteger();
                    continue;
                }
            }
        } else if (result->road == ColumnRoad::kDouble) {
            if (value.GetType() == QUARL_REAL && !value.IsNull()) [[likely]] {
                if (double* const cell = result->place.cell<double>()) [[likely]] {
                    *cell = value.GetReal();
                    continue;
                }
            }
        }
        PutColumn(*result, result->variable);
    }
}

// Converts one value along its road and hands it to the variable. Without a variable the
// conversion still runs on the roads that need one, so its errors show up all the same, and the
// result is dropped.
void SQLClassicStatement::PutColumn(const ResultColumn& result, SqlVariable* variable) {
    std::string& bytes = column_bytes_;
    switch (result.road) {
        case ColumnRoad::kWholeNumber: {
            const SQLValueStore& value = *result.store;
            if (value.GetType() != QUARL_INTEGER || value.IsNull()) [[unlikely]] {
                int32_t integer = 0;
                if (converted([&] { integer = sql_extvar_integer(result.type, value); }) && variable) {
                    variable->put_integer(result.type, integer);
                }
            } else if (variable) {
                variable->put_integer(result.type, value.GetInteger());
            }
            return;
        }
        case ColumnRoad::kInteger: {
            int32_t integer = 0;
            if (converted([&] { integer = sql_extvar_integer(result.type, *result.store); }) && variable) {
                variable->put_integer(result.type, integer);
            }
            return;
        }
        case ColumnRoad::kDouble: {
            double real = 0;
            if (converted([&] { real = sql_extvar_double(*result.store); }) && variable) variable->put_double(real);
            return;
        }
        case ColumnRoad::kText: {
            // With the setting on, the room for a text is worked out from the value itself;
            // otherwise the column's size holds for every row.
            const int32_t size =
                sql_clb_setting() != 0 ? sql_extvar_text_size(result.size, 1, *result.store) : result.size;
            std::string_view text;
            // The conversion works with the buffer that all columns share, so the text has to be
            // put before the next column is converted.
            if (!converted([&] { text = sql_extvar_text(size, *result.store, bytes); }) || !variable) return;
            // Asked again for every row: the program may move the variable's storage or change its kind in between.
            const std::span<char> field = variable->padded_text_field();
            // An empty field means that the variable offers no storage to fill directly, so it
            // takes the text through put_text with its type.
            if (!field.empty()) {
                put_padded_text(field, text);
            } else {
                variable->put_text(result.type, text);
            }
            return;
        }
        case ColumnRoad::kBytes: PutBytes(result, variable, sql_clb_setting() != 0); return;
    }
}

// The general road, for arrays, raw data and whatever has no quicker way. The buffer is emptied
// first so that no bytes of an earlier column remain, and a swallowed conversion error leaves the
// variable untouched.
void SQLClassicStatement::PutBytes(const ResultColumn& result, SqlVariable* variable, bool counts_characters) {
    std::string& bytes = column_bytes_;
    int32_t size = result.size;
    const bool is_text = result.type == QDM_STRING || result.type == QDM_MBSTRING || result.type == QDM_MULTI_LANGUAGE;
    if (is_text && counts_characters) size = sql_extvar_text_size(result.size, result.elements, *result.store);
    bytes.clear();
    if (!converted([&] { sql_convert_to_extvar(result.type, size, result.elements, *result.store, bytes); })) return;
    const SqlOutput output{result.type, ConstRow(bytes.data(), bytes.size()), static_cast<uint16_t>(result.elements)};
    if (debugs_put_extvar()) dump_put_extvar(output);
    if (variable) variable->put(output);
}

// Fills the record of each star table from the current row and then, for a table selected for
// update, locks that row. The retry setting decides between the two kinds of delayed lock.
void SQLClassicStatement::PutStarRecords() {
    for (const SelectStarTable& table : star_tables_) {
        if (!table.record) continue;
        table.record->put_columns();
        if (table.for_update != 1) continue;
        table.record->lock_row(retry_setting_ == kRetryWithLocks ? SqlRowLock::kDelayedInNewSet : SqlRowLock::kDelayed);
    }
}

// Example: on an empty result the first Fetch gives E_QDM_NO_RECORD; after two fetched rows the
// third call gives E_QDM_END_OF_FILE. A code other than kSQLNoData is only logged, and the 0 lets
// the caller carry on.
int SQLClassicStatement::EndOfRows(int result) {
    if (result == kSQLNoData) {
        SetError(first_fetch_ ? E_QDM_NO_RECORD : E_QDM_END_OF_FILE);
        return -1;
    }
    log_mesg("sql", 0, "Unexpected return code %d", result);
    return 0;
}

int SQLClassicStatement::Fetch() {
    return Guarded("sql_fetch", [&] {
        qdm_errno = 0;
        const int32_t result = statement_->Fetch();
        if (result == -1) return ReportError();
        if (result != 0 && EndOfRows(result) != 0) return -1;
        PutColumns();
        if (!star_tables_.empty()) PutStarRecords();
        first_fetch_ = false;
        return 0;
    });
}

int SQLClassicStatement::SkipRows(int32_t rows, int32_t& skipped) {
    return Guarded("sql_skip_rows", [&] {
        qdm_errno = 0;
        uint32_t count = 0;
        const int32_t result = statement_->SkipRows(static_cast<uint32_t>(rows), &count);
        // Set before the result is looked at, so the caller learns the count even when the rows
        // ran out or the call failed.
        skipped = static_cast<int32_t>(count);
        if (result == -1) return ReportError();
        if (result == 0) {
            // Skipped rows count as rows seen, so a Fetch that finds nothing behind them answers
            // end of file.
            first_fetch_ = false;
            return 0;
        }
        return EndOfRows(result);
    });
}

// Does nothing and answers 0 when no query is open. The cursor counts as closed even if the
// statement reports an error, so a second call does not try again.
int SQLClassicStatement::Break() {
    qdm_errno = 0;
    int result = 0;
    if (cursor_open_ && type_ == Type::kSelect && statement_->Break() != 0) result = ReportError();
    cursor_open_ = false;
    return result;
}

int SQLClassicStatement::Retry() {
    return Guarded("sql_retry", [&] {
        if (statement_->Retry() != 0) return ReportError();
        // The addresses of the values are taken again after the retry, before any further row is
        // put.
        return TakeValueStores() != 0 ? -1 : 0;
    });
}

// This and the two setters below set qdm_errno only through ReportError; on success they leave it
// as it was.
int SQLClassicStatement::SaveRetryValues() {
    return statement_->SaveRetryValues() == 0 ? 0 : ReportError();
}

int SQLClassicStatement::SetBufferSize(int32_t rows) {
    return statement_->SetBufferSize(rows) == 0 ? 0 : ReportError();
}

int SQLClassicStatement::SetTimeOut(int32_t seconds) {
    return statement_->SetTimeOut(seconds) == 0 ? 0 : ReportError();
}

bool SQLClassicStatement::IsRetryQuery() const {
    return retry_setting_ != 0;
}

// Numbers run from 0. Outside the range the answer is false and `name` is left alone; a parameter
// without a name gives true and an empty text.
bool SQLClassicStatement::ParameterName(int32_t number, std::string& name) const {
    if (number < 0 || number >= NumParameters()) return false;
    name = parameters_[static_cast<size_t>(number)].name.value_or("");
    return true;
}

bool SQLClassicStatement::SelectTarget(int32_t number, std::string& name, bool& derived) const {
    if (number < 0 || number >= NumResultCols()) return false;
    const auto& target = targets_[static_cast<size_t>(number)];
    name = target.name.value_or("");
    derived = target.derived;
    return true;
}

}  // namespace tarv
