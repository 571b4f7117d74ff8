#include "sql/plan/roles/condition_parse.h"

#include "sql/base/exceptions.h"
#include "sql/plan/roles/condition_grammar.h"

namespace tarv {
namespace {

template <class Pointer>
std::pair<Pointer, Pointer> pop_two(std::vector<Pointer>& list) {
    if (list.size() < 2) sql_internal_error(__FILE__, __LINE__, "role condition keeper holds %zu", list.size());
    Pointer right = std::move(list.back());
    list.pop_back();
    Pointer left = std::move(list.back());
    list.pop_back();
    return {std::move(left), std::move(right)};
}

}  // namespace

SQLVTSCSearchCond* SQLRoleCondKeeper::KeepObject(SQLVTSCSearchCondPtr condition) {
    return conditions.emplace_back(std::move(condition)).get();
}

SQLVTSCValueExpr* SQLRoleCondKeeper::KeepValue(SQLVTSCValueExprPtr value) {
    return values.emplace_back(std::move(value)).get();
}

std::pair<SQLVTSCSearchCondPtr, SQLVTSCSearchCondPtr> SQLRoleCondKeeper::DropConds() {
    return pop_two(conditions);
}

std::pair<SQLVTSCValueExprPtr, SQLVTSCValueExprPtr> SQLRoleCondKeeper::DropValues() {
    return pop_two(values);
}

SQLVTSCSearchCondPtr SQLRoleCondKeeper::DropCond() {
    if (conditions.empty()) sql_internal_error(__FILE__, __LINE__, "role condition keeper holds no condition");
    SQLVTSCSearchCondPtr last = std::move(conditions.back());
    conditions.pop_back();
    return last;
}

void SQLRoleCondKeeper::DeleteKept() {
    conditions.clear();
    values.clear();
}

SQLVTSCSearchCondPtr sql_role_cond_parse(SQLVTreeData& data, std::string_view text, SQLVTTable& table) {
    SQLRoleCondParse parse(text, table, data);
    int failed = sql_scyyparse(parse);
    if (parse.error) {
        parse.keeper.DeleteKept();
        std::rethrow_exception(parse.error);
    }
    if (failed != 0 || parse.result == nullptr) return nullptr;
    return parse.keeper.DropCond();
}

}  // namespace tarv
