#include "db/query/binder.h"

#include <cstdio>
#include <utility>

#include "db/query/diagnostics.h"

namespace tarv {
namespace {

thread_local SqlEngine calling_engine = SqlEngine::kQueryProcessor;

/// The hook's name as each engine calls it.
struct HookName {
    const char* of_query_processor;
    const char* of_statement_engine;
};

constexpr HookName kError{"SQL_FUNC_ERROR", "SQL_FUNC_ERROR"};
constexpr HookName kCreateVariable{"SQL_CRT_EXTVAR", "SQL_FUNC_CRT_EXTVAR"};
constexpr HookName kGetVariable{"SQL_GET_EXTVAR", "SQL_FUNC_GET_EXTVAR"};
constexpr HookName kWhereUsed{"SQL_WHERE_USED", "SQL_WHERE_USED"};

void not_defined(const HookName& hook) {
    if (calling_engine == SqlEngine::kStatementEngine) {
        std::fprintf(stderr, "Function %s not defined\n", hook.of_statement_engine);
    } else {
        qp_log(0, "Function %s not defined\n", hook.of_query_processor);
    }
}

}  // namespace

SqlHooksOf::SqlHooksOf(SqlEngine engine) : outer_(std::exchange(calling_engine, engine)) {}

SqlHooksOf::~SqlHooksOf() {
    calling_engine = outer_;
}

std::optional<SqlInput> SqlVariable::get() {
    not_defined(kGetVariable);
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

SqlBytesPlace SqlVariable::bytes_place(ColumnType) {
    return {};
}

void SqlBinder::report_error(int, std::string_view) {
    not_defined(kError);
}

std::shared_ptr<SqlVariable> SqlBinder::create_variable(std::string_view) {
    not_defined(kCreateVariable);
    return nullptr;
}

std::shared_ptr<SqlRecord> SqlBinder::create_record(std::string_view) {
    not_defined(kCreateVariable);
    return nullptr;
}

std::shared_ptr<SqlVariable> SqlBinder::create_variable_for_update(std::string_view name) {
    return create_variable(name);
}

std::shared_ptr<SqlRecord> SqlBinder::create_record_for_update(std::string_view name) {
    return create_record(name);
}

void SqlBinder::where_used(std::string_view, UsedName) {
    not_defined(kWhereUsed);
}

}  // namespace tarv
