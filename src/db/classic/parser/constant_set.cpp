/*
 * Builds the value set of an IN list during the parse. The tested operand fixes the type and width
 * of a one-column sorted set, and the list's tokens are then converted and inserted one by one. An
 * element of the wrong kind is reported as an error, while one of the right kind that the column
 * cannot hold is dropped without a message. The pool owns the set, and the operand handed back is
 * a constant made from it.
 */
#include "db/classic/parser/constant_set.h"

#include "db/classic/grammar.h"
#include "db/classic/parser/literals.h"
#include "db/classic/parser/type_checks.h"
#include "db/dictionary/enumerations.h"
#include "db/query/conversion.h"
#include "db/query/rds_sorted.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

std::unique_ptr<qp_rds> open_set(const qp_operand& tested, const qpd_column* column) {
    constexpr uint32_t kFlags = kRdsSorted | kRdsKept;
    switch (column ? qdmtype_to_qpctype(column->type) : tested.type) {
        case QpCode::kString:
            return rds_open_single(RdsType::kText, column ? column->size : tested.value.text.size(), kFlags);
        case QpCode::kLong: return rds_open({kRdsLongColumn}, kFlags);
        case QpCode::kDouble: return rds_open({kRdsDoubleColumn}, kFlags);
        default: return nullptr;
    }
}

void insert_number(qp_rds& set, double number) {
    const rds_column& column = set.columns.front();
    if (column.type == RdsType::kText) return report_wrong_type("set", to_int(QpCode::kString), QpType::kNumber);
    std::string row(set.row_size, '\0');
    rds_put_double(column, row, number);
    // The number is read back from the row to see whether the column can hold it: 2.5 does not
    // survive in a whole-number column, so no tested value could equal it and it is left out.
    if (rds_column_as_double(column, row) == number) std::ignore = rds_insert_distinct(set, row);
}

void insert_text(qp_rds& set, std::string_view text) {
    const QpCode kind = rds_value_kind(set.columns.front().type);
    if (kind != QpCode::kString) return report_wrong_type("set", to_int(kind), QpType::kString);
    // Trailing blanks do not count towards the length, so "ab  " fits a set two characters wide,
    // while "abc" is left out because no tested text could match it.
    if (without_trailing_blanks(text).size() <= set.row_size) {
        std::ignore = rds_insert_distinct(set, padded(text, set.row_size));
    }
}

void insert_enumerator(qp_rds& set, const std::string& name, const qpd_column* column) {
    int32_t number = 0;
    const qpd_domain* domain = qpd_find_domain(name, &number);
    if (!domain) return qp_error("Invalid set element: '%s'", name.c_str());
    // A tested constant has no column and so no domain; an enumerator is accepted just for a
    // column of its own domain.
    if (!column || column->domain != domain) return qp_error("Invalid enum set elt: '%s'", name.c_str());
    insert_number(set, number);
}

/// A failed insert has been reported, and so fails the parse like any other error.
void qc_set_element(qp_rds& set, const qpc_token& element, const qpd_column* column) {
    switch (element.code) {
        case TOKEN_STRING: insert_text(set, element.text); break;
        case TOKEN_NAME: insert_enumerator(set, element.text, column); break;
        default: insert_number(set, real_literal(element.text, false).real.value);
    }
}

}  // namespace

qp_operand* qc_constant_set(qp_arena& pool, const qp_operand& tested, const std::vector<const qpc_token*>& elements) {
    const qpd_column* column = tested.type == QpCode::kColumn ? tested.as<qp_colref>().column : nullptr;
    qp_rds* set = pool.adopt(open_set(tested, column));
    if (!set) {
        qp_error("Illegal operand (type %d) in set predicate", to_int(tested.type));
        return nullptr;
    }
    for (const qpc_token* element : elements) qc_set_element(*set, *element, column);
    rds_rewind(*set);
    return qp_new_constant(pool, qp_value::of(*set));
}

}  // namespace tarv::classic
