#include "sql/exec/combo_proxies.h"

#include <array>

#include "db/common/server_property.h"
#include "ipc/combo.h"
#include "sql/base/exceptions.h"

namespace tarv {

namespace {

int32_t yes(bool answer) {
    return answer ? 1 : 0;
}

/// The bound library's export; none stops the engine with `message`.
template <class Function>
Function resolved(const char* name, const char* message) {
    auto function = reinterpret_cast<Function>(sql_combo_export(name));
    if (function == nullptr) sql_internal_error(__FILE__, __LINE__, "%s", message);
    return function;
}

}  // namespace

void* sql_combo_export(const char* name) {
    return ipc_combo_entry_point(name);
}

SQLRSNatStatementFactory* sql_combo_statement_factory() {
    return resolved<SQLNatStatementFactoryExport>(
        "getSQLRSNatStatementFactory",
        "Method SQLRSNatStatementFactory::Instance not implemented (and not rerouted through combo)")();
}

int32_t dbs_supports_operator(int32_t code, qp_operand* left, qp_operand* right) {
    return resolved<SQLSupportsOperatorExport>(
        "dbs_supports_operator", "Function pointer 'Vazezuri_supports_operator' should not be NULL")(code, left, right);
}

const driver::dbs_server_property* dbs_get_server_property() {
    return resolved<SQLServerPropertyExport>("dbs_get_server_property",
                                             "Function pointer 'Vazezuri_get_server_property' should not be NULL")();
}

char* dbs_get_single_row_table_name(char* buffer) {
    resolved<SQLSingleRowTableExport>(
        "dbs_get_single_row_table_name",
        "Function pointer 'Vazezuri_get_single_row_table_name' should not be NULL")(buffer);
    return buffer;
}

void sql_combo_nat_subquery_refused(const char* row_source) {
    sql_internal_error(__FILE__, __LINE__, "Method %s::createNatSubquery not implemented", row_source);
}

char* sql_scratch_buffer() {
    static std::array<char, kSQLScratchBufferSize> buffer{};
    return buffer.data();
}

SQLComboServerProperty& SQLComboServerProperty::Instance() {
    static SQLComboServerProperty& instance = *new SQLComboServerProperty;
    return instance;
}

int32_t SQLComboServerProperty::MaxStringLength() const {
    return dbs_get_server_property()->max_string_length;
}

int32_t SQLComboServerProperty::UnicodeTextStore() const {
    return yes((dbs_get_server_property()->sql_flags & driver::kSqlUnicodeText) != 0);
}

int32_t SQLComboServerProperty::UnionMixedRawLengths() const {
    return yes(dbs_get_server_property()->native_flag_a != 0);
}

int32_t SQLComboServerProperty::SubqueryInSetFunction() const {
    return yes(dbs_get_server_property()->native_flag_b != 0);
}

int32_t SQLComboServerProperty::NoDerivedTables() const {
    return yes(dbs_get_server_property()->no_derived_tables != 0);
}

int32_t SQLComboServerProperty::IsNullColumnsOnly() const {
    return yes(dbs_get_server_property()->is_null_columns_only != 0);
}

int32_t SQLComboServerProperty::NoCrossJoin() const {
    return yes(dbs_get_server_property()->no_cross_join != 0);
}

int32_t SQLComboServerProperty::NoFullOuterJoin() const {
    return yes(dbs_get_server_property()->no_full_outer_join != 0);
}

int32_t SQLComboServerProperty::SortOrderKind() const {
    return dbs_get_server_property()->sort_order_kind ? 1 : 2;
}

const char* SQLComboServerProperty::SingleRowTable() {
    return dbs_get_single_row_table_name(storage.data());
}

}  // namespace tarv
