#include "db/query/binder.h"

#include "db/query/diagnostics.h"

namespace tarv {
namespace {

void not_defined(const char* function) {
    qp_log(0, "Function %s not defined\n", function);
}

}  // namespace

std::optional<SqlInput> SqlVariable::get() {
    not_defined("SQL_GET_EXTVAR");
    return std::nullopt;
}

void SqlVariable::put_integer(ColumnType type, int32_t value) {
    char bytes[4];
    const Row row(bytes, number_size(type));
    tarv::put_integer(type, row, value);
    put(SqlOutput{.type = type, .bytes = row});
}

void SqlVariable::put_double(double value) {
    char bytes[sizeof value];
    store_native(bytes, value);
    put(SqlOutput{.type = QDM_DOUBLE, .bytes = ConstRow(bytes, sizeof bytes)});
}

void SqlVariable::put_text(ColumnType type, std::string_view text) {
    put(SqlOutput{.type = type, .bytes = ConstRow(text.data(), text.size())});
}

void SqlBinder::report_error(int, std::string_view) {
    not_defined("SQL_FUNC_ERROR");
}

std::shared_ptr<SqlVariable> SqlBinder::create_variable(std::string_view) {
    not_defined("SQL_CRT_EXTVAR");
    return nullptr;
}

std::shared_ptr<SqlRecord> SqlBinder::create_record(std::string_view) {
    not_defined("SQL_CRT_EXTVAR");
    return nullptr;
}

std::shared_ptr<SqlVariable> SqlBinder::create_variable_for_update(std::string_view name) {
    return create_variable(name);
}

std::shared_ptr<SqlRecord> SqlBinder::create_record_for_update(std::string_view name) {
    return create_record(name);
}

void SqlBinder::where_used(std::string_view, UsedName) {
    not_defined("SQL_WHERE_USED");
}

}  // namespace tarv
