/*
 * Runs the role-condition grammar over a text and hands the finished condition to the caller. The
 * grammar itself passes raw pointers around, while the keeper's two lists own the objects and work
 * as stacks: actions push what they build and pop operands in pairs. Whatever is still kept when a
 * parse ends without a result is deleted.
 */
#include "sql/plan/roles/condition_parse.h"

#include "sql/base/exceptions.h"
#include "sql/plan/roles/condition_grammar.h"

namespace tarv {
namespace {

// Pops the right operand first, because it was kept last: from [a, b, c] the answer is {b, c} and
// [a] remains.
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

// The pointer stays valid when the list grows, since only the owning pointers move and not the
// object.
SQLVTSCSearchCond* sql_role_cond_keep_object(SQLRoleCondKeeper& keeper, SQLVTSCSearchCondPtr condition) {
    return keeper.conditions.emplace_back(std::move(condition)).get();
}

std::pair<SQLVTSCSearchCondPtr, SQLVTSCSearchCondPtr> sql_role_cond_drop_conds(SQLRoleCondKeeper& keeper) {
    return pop_two(keeper.conditions);
}

SQLVTSCValueExpr* sql_role_cond_keep_value(SQLRoleCondKeeper& keeper, SQLVTSCValueExprPtr value) {
    return keeper.values.emplace_back(std::move(value)).get();
}

std::pair<SQLVTSCValueExprPtr, SQLVTSCValueExprPtr> sql_role_cond_drop_values(SQLRoleCondKeeper& keeper) {
    return pop_two(keeper.values);
}

void sql_role_cond_delete_kept(SQLRoleCondKeeper& keeper) {
    keeper.conditions.clear();
    keeper.values.clear();
}

SQLVTSCSearchCondPtr sql_role_cond_parse(SQLVTreeData& data, std::string_view text, SQLVTTable& table) {
    SQLRoleCondParse parse(text, table, data);
    int failed = sql_scyyparse(parse);
    // An exception stored during the parse takes precedence over the grammar's return code, so the
    // caller sees the real error and not a plain null.
    if (parse.error) {
        sql_role_cond_delete_kept(parse.keeper);
        std::rethrow_exception(parse.error);
    }
    if (failed != 0 || parse.result == nullptr) return nullptr;
    // The result is the one condition that the grammar kept last.
    std::vector<SQLVTSCSearchCondPtr>& kept = parse.keeper.conditions;
    // Ownership can be handed over only if the last kept condition is the very object the grammar
    // named as its result, hence the comparison by address.
    if (kept.empty() || kept.back().get() != parse.result)
        sql_internal_error(__FILE__, __LINE__, "role condition keeper does not hold the result");
    // Moved out before `parse` goes out of scope, as its keeper would otherwise delete the
    // condition.
    SQLVTSCSearchCondPtr result = std::move(kept.back());
    kept.pop_back();
    return result;
}

}  // namespace tarv
