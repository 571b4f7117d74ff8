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

void SqlBinder::where_used(std::string_view, UsedName) {
    not_defined("SQL_WHERE_USED");
}

}  // namespace tarv
