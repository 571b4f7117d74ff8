#include "driver/informix/dialect.h"

#include <vector>

#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/sql/context.h"
#include "driver/framework/sql/index_choice.h"
#include "driver/framework/sql/operands.h"
#include "driver/informix/names.h"
#include "driver/informix/settings.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

bool hints_on() {
    return inf_resources().inf_use_hints != 0;
}

std::string comment(const std::string& words) {
    return formatted("%s %s %s", " {+ ", words.c_str(), " } ");
}

}  // namespace

std::string inf_index_name_of(const dbs_dd& dd, const dbs_index& index) {
    return inf_index_name(dd.phys_name, index.number, index.has(kIndexNamed) ? index.custdef_name : std::string());
}

SqlDialect::Written InformixDialect::gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) {
    if (qdb_gen_sub_operand(context << "MOD(", subexpr, 0, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << ",", subexpr, 1, "2") < 0) return -1;
    context << ")";
    return 0;
}

qdb_hints InformixDialect::hints_text(const qps_select& select, const qps_hints& hints) {
    qdb_hints result;
    if (!hints_on() || hints.no_hints) return result;
    std::string text = " {+ ";
    if (qp_hints_any(hints)) {
        if (hints.text) text += formatted(" %s", hints.text->c_str());
        if (hints.row_mode) text += *hints.row_mode == HintRowMode::kAllRows ? " ALL_ROWS" : " FIRST_ROWS";
        if (hints.ordered) text += " ORDERED";
        for (const qp_index_hint<qps_table*>& hint : hints.index_hints) {
            if (!hint.table || !hint.table->dd) continue;
            text += formatted(" INDEX(%s", hint.table->alias.c_str());
            for (const uint8_t number : hint.indexes) {
                if (const dbs_index* index = dbs_dd_find_index(*hint.table->dd, number)) {
                    text += formatted(" %s", inf_index_name_of(*hint.table->dd, *index).c_str());
                }
            }
            text += ")";
        }
    } else {
        text += " FIRST_ROWS ";
        const qps_table* first = select.tables.empty() ? nullptr : select.tables.front();
        if (first && first->dd && select.where) {
            if (const dbs_index* index = qdb_choose_index(*first->dd, select.where)) {
                text +=
                    formatted(" INDEX(%s %s) ", first->alias.c_str(), inf_index_name_of(*first->dd, *index).c_str());
            }
        }
    }
    result.leading = text + " } ";
    return result;
}

qdb_hints inf_plan_hints(const dbs_sql_request& request) {
    qdb_hints hints;
    if (!hints_on()) return hints;
    const bool complex = request.query != nullptr;
    switch (request.kind) {
        case StatementKind::kSelect:
            if (!complex) hints.leading = comment(" FIRST_ROWS ");
            break;
        case StatementKind::kInsert: break;
        case StatementKind::kUpdate:
        case StatementKind::kDelete:
            if (complex) break;
            if (const dbs_index* index = qdb_request_index(request)) {
                hints.leading =
                    comment(formatted(" INDEX(%s %s) ", "", inf_index_name_of(*request.dd, *index).c_str()));
            }
            break;
    }
    return hints;
}

}  // namespace tarv::driver
