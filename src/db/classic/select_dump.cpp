/*
 * Writes a select list to the trace: a heading, then one line for each part. The list function
 * passes each part to the item function one level deeper, and that builds the whole text before
 * logging it, so that a part takes a single log call. Both only read the block and the plan.
 */
#include "db/classic/select_dump.h"

#include "db/query/diagnostics.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

std::string column_item_text(const qp_selpart& part, const QueryPlan* plan) {
    std::string text = part.name.empty() ? "" : part.name + " ";
    if (part.column) {
        text += formatted("Col %s.%s ", part.column->table.name.c_str(),
                          std::string(part.column->column->name_proper()).c_str());
    }
    text += formatted("[type %d size %d] ", part.type, part.length);
    // The plan is optional. A default slot stands in for a missing one, so that the test of the
    // state below needs no second check for null.
    const qp_slot slot = plan ? plan->slot_of(part) : qp_slot();
    if (slot.state) text += formatted("Outcol: size %zu type %d", slot.bytes.size(), slot.type);
    return text;
}

}  // namespace

void qp_dump_select_list(const qp_select& block, int level, const QueryPlan* plan) {
    qp_log(level, "Select list of %p:\n", static_cast<const void*>(&block));
    for (const qp_selpart* part : block.parts) qp_dump_select_item(*part, level + 1, plan);
    qp_log(0, "\n");
}

void qp_dump_select_item(const qp_selpart& part, int level, const QueryPlan* plan) {
    std::string line = "Name ";
    switch (part.kind) {
        case qp_selpart::Kind::kColumn: line += column_item_text(part, plan); break;
        case qp_selpart::Kind::kTable: line += part.name + ".*"; break;
        case qp_selpart::Kind::kAllTables: line += "All Tables "; break;
    }
    if (part.for_update) line += "(with update) ";
    if (part.aggregate != Aggregate::kNone) line += formatted("%s() ", qp_select_function_name(part.aggregate));
    if (!part.hostvar.empty()) line += formatted("Extern %s ", part.hostvar.c_str());
    qp_log(level, "%s\n", line.c_str());
}

}  // namespace tarv::classic
