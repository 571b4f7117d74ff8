/*
 * Finds the values of operands for conditions that the client evaluates itself. Columns,
 * aggregates and company numbers are read from the plan's slots, host variables from their own
 * value, and a subquery is evaluated when its value is asked for. The value comes back through a
 * reference beside a result code, and an operand kind without a case of its own ends as an unknown
 * operand.
 */
#include "db/classic/eval/client_source.h"

#include <algorithm>

#include "db/classic/dump.h"
#include "db/classic/eval/block_rows.h"
#include "db/common/errors.h"
#include "db/query/conversion.h"
#include "env/texts/data_languages.h"

namespace tarv::classic {
namespace {

using enum QpCode;
using enum QpResult;

/// `index` counts from 0.
qp_value element_of(const qp_slot& slot, size_t size, size_t index, size_t used) {
    if (!slot.has_value()) return qp_value::null();
    // `size` is the step from one element to the next and `used` the part of it that is read: size
    // 11, index 2 and used 10 give bytes 22 to 31.
    const ConstRow bytes = slot.bytes.subspan(index * size, used);
    if (slot.type == QDM_RAW) return qp_value::of(as_text(bytes));
    return qdmcol_to_iqcol(bytes, slot.type).value_or(qp_value::null());
}

QpResult read_slot(const qp_operand& operand, const qp_slot& slot, const qpd_column* column, qp_value& value) {
    // A missing state is an error, unlike NULL, which is a proper value and comes back with kYes.
    if (!slot.state) return qp_unknown_operand(operand.type);
    value = qp_slot_value(slot, column);
    return kYes;
}

}  // namespace

qp_value qp_slot_value(const qp_slot& slot, const qpd_column* column) {
    // Without a column the whole slot is one value. With one it is shared out among `dept`
    // elements: 40 bytes at depth 4 make 10 each.
    const size_t size = slot.bytes.size() / (column ? column->dept : 1);
    if (!column || !column->multi_language()) return element_of(slot, size, 0, size);
    // A language beyond those that the column has falls back to the nearest: at depth 4, language
    // 6 reads element 3. The element's last byte is left out of the text.
    const int language = std::clamp(al_current_lang(), 0, column->dept - 1);
    return element_of(slot, size, static_cast<size_t>(language), size - 1);
}

QpResult ClientSource::operand_value(const qp_operand& operand, qp_value& value) {
    switch (operand.type) {
        case kColumn: {
            const auto& use = operand.as<qp_colref>();
            return read_slot(operand, plan_.slot_of(use), use.column, value);
        }
        case kHaving: {
            const auto& entry = operand.as<qp_aggr>();
            // A count is not an element of the counted column, so its slot must not be divided by
            // that column's depth.
            return read_slot(operand, plan_.slot_of(entry),
                             entry.kind == Aggregate::kCount ? nullptr : entry.column.column, value);
        }
        case kCompnrTable:
            return read_slot(operand, plan_.slot_of(qp_compnr_column(operand.as<qp_table>())), nullptr, value);
        case kHostvar: value = operand.as<qpc_hostvar>().value.value(); return kYes;
        case kSubquery: {
            eval_view& plan = *plan_.view_of(operand.as<qp_select>());
            if (!qp_subquery_evaluate(plan)) return kError;
            value = plan.value.value();
            return kYes;
        }
        default: return qp_unknown_operand(operand.type);
    }
}

bool ClientSource::is_array(const qp_operand& operand) const {
    return operand.type == kColumn && operand.as<qp_colref>().column->has(kColumnArray);
}

QpResult ClientSource::element_value(const qp_operand& array, int32_t index, qp_value& value) {
    const auto& use = array.as<qp_colref>();
    // Indexes count from 1 here but from 0 in element_of: with elements of 4 bytes, index 3 reads
    // bytes 8 to 11.
    if (index < 1 || index > use.column->dept) {
        qp_set_errno(E_QDM_ARRAY_INDEX);
        qp_error("Index %d out of range for column %s", index, use.column->name.c_str());
        return kError;
    }
    const qp_slot& slot = plan_.slot_of(use);
    if (!slot.state) return qp_unknown_operand(array.type);
    const size_t size = use.column->element_size();
    value = element_of(slot, size, static_cast<size_t>(index - 1), size);
    return kYes;
}

const qp_operand* ClientSource::compnr_specification(const qp_operand& operand) const {
    return operand.as<qpc_compnr_spec>().value;
}

/// The client meets a company condition only when the table's row is there, so it has only to check it.
QpResult ClientSource::engine_condition(qp_oper& condition) {
    if (condition.op != kCompnr) return qp_unknown_operator(condition.op);
    // Only this local copy carries kCompnrCheck; the condition itself keeps its operator for the
    // next evaluation.
    qp_oper check{condition.first, condition.second, kCompnrCheck};
    return eval_expression(*this, check);
}

void ClientSource::dump_condition(const qp_oper& condition) const {
    qp_dump_oper_body(condition, 0, &plan_);
}

}  // namespace tarv::classic
