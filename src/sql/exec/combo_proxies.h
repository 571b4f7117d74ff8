// What the SQL engine of a process without a driver framework reaches in the in-process ("combo") driver library:
// the exports that it calls, and the proxies through which its native SQL generation asks the library's framework.
#pragma once

#include <array>
#include <cstdint>

namespace tarv {

class SQLLogger;
class SQLRSFetch;
class SQLRSNatStatementFactory;
struct SQLIndexHint;
struct qp_operand;

namespace driver {
struct dbs_server_property;
}

// The exports of a driver library that the engine calls, by the names in the comments.

/// setSQLLogger: the library's engine writes its traces through the host's logger from then on.
using SQLSetLoggerExport = void (*)(SQLLogger* logger);
/// newSQLRSFetch: a new leaf, owned by the caller, that reads the table's rows for the (logical) company, with the
/// index hint or null; a native fetch when `native` is 1. Null, with the native error number of the failure or -1,
/// when it cannot be made; no exception leaves it.
using SQLNewFetchExport = SQLRSFetch* (*)(const char* table, int32_t compnr, const SQLIndexHint* hint, int32_t native,
                                          int32_t* error);
/// getSQLRSNatStatementFactory: the library's native statement factory, kept for the process; null while the library
/// makes no native statements.
using SQLNatStatementFactoryExport = SQLRSNatStatementFactory* (*)();
/// dbs_supports_operator: non-zero when the database evaluates the operator on those operands.
using SQLSupportsOperatorExport = int (*)(int code, qp_operand* left, qp_operand* right);
/// dbs_get_server_property: the server-property block of the library's database layer.
using SQLServerPropertyExport = const driver::dbs_server_property* (*)();
/// dbs_get_single_row_table_name: writes the one-row table's text into a buffer of kSQLScratchBufferSize bytes.
using SQLSingleRowTableExport = int (*)(char* buffer);

/// One of the in-process driver's entry points, as the loads found them; null for one never found.
void* sql_combo_export(const char* name);

// The proxies. Each forwards to the bound library's export of the same name and returns its answer unchanged; while no
// library is bound, each stops the engine.

/// The library's native statement factory.
SQLRSNatStatementFactory* sql_combo_statement_factory();
int32_t dbs_supports_operator(int32_t code, qp_operand* left, qp_operand* right);
const driver::dbs_server_property* dbs_get_server_property();
/// Fills `buffer`, of kSQLScratchBufferSize bytes, and returns it.
char* dbs_get_single_row_table_name(char* buffer);

/// The stop of a row source that has no native SQL form in a process without a driver framework ("SQLRSNetFetch",
/// "SQLRSClearUnref"): "Method <row_source>::createNatSubquery not implemented".
[[noreturn]] void sql_combo_nat_subquery_refused(const char* row_source);

/// The bytes of the scratch buffer.
inline constexpr int32_t kSQLScratchBufferSize = 256;
/// One buffer for the process, which native SQL generation writes its short texts into; it holds what its last user
/// left there.
char* sql_scratch_buffer();

/// What native SQL generation asks of the database behind the bound library. Each query reads one entry of the
/// library's server-property block through dbs_get_server_property, and so stops the engine while no library is bound.
/// The truth values are 1 or 0.
class SQLComboServerProperty {
public:
    /// The process's object, made on first use and kept to the end.
    static SQLComboServerProperty& Instance();

    /// The longest text or raw value, in bytes, that may be bound; 0 for no limit.
    int32_t MaxStringLength() const;
    /// Texts are held in the Unicode form of the text store.
    int32_t UnicodeTextStore() const;
    /// Raw columns of different lengths may meet in a union.
    int32_t UnionMixedRawLengths() const;
    /// A set function may take a select-list expression that holds a scalar subquery.
    int32_t SubqueryInSetFunction() const;
    int32_t NoDerivedTables() const;
    /// IS NULL may be written only on column references.
    int32_t IsNullColumnsOnly() const;
    /// A join without condition is written INNER JOIN ... ON 1=1.
    int32_t NoCrossJoin() const;
    int32_t NoFullOuterJoin() const;
    /// 1 when the database sorts as the engine's first order kind does, else 2.
    int32_t SortOrderKind() const;
    /// The text of the database's one-row table, written into this object's storage by each request.
    const char* SingleRowTable();

private:
    SQLComboServerProperty() = default;

    std::array<char, kSQLScratchBufferSize> storage{};
};

}  // namespace tarv
