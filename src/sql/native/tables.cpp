/*
 * Writes the FROM clause of a native statement: base tables with their text-table joins, joins of
 * two tables, and queries read as tables. Printing walks the table tree recursively and writes
 * straight to the printer, handing one print context down so that aliases are numbered across the
 * whole statement. For a join without condition the wording depends on the questions object in
 * force: the installed one, or else the runtime's, which asks the bound library anew at each call.
 * A base table's language mask decides which text-table joins it prints; it starts full, and
 * SimplifyTree has an effect only when called before Print.
 */
#include "sql/native/tables.h"

#include <algorithm>
#include <cstdio>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/combo_proxies.h"
#include "sql/native/column_refs.h"
#include "sql/native/queries.h"
#include "sql/native/search_conds.h"

namespace tarv {
namespace {

const SQLNatServerQuestions kRuntimeQuestions;
const SQLNatServerQuestions* installed_questions = nullptr;

// One bit for each data language, language 0 in the lowest: three languages give binary 111. A
// count of 64 is answered apart, because shifting a 64-bit value by 64 is undefined.
uint64_t all_languages() {
    const int32_t count = std::clamp(al_lang_count(), 1, 64);
    return count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace

int32_t SQLNatServerQuestions::NoCrossJoin() const {
    return SQLComboServerProperty::Instance().NoCrossJoin();
}

int32_t SQLNatServerQuestions::UnionMixedRawLengths() const {
    return SQLComboServerProperty::Instance().UnionMixedRawLengths();
}

int32_t SQLNatServerQuestions::SubqueryInSetFunction() const {
    return SQLComboServerProperty::Instance().SubqueryInSetFunction();
}

int32_t SQLNatServerQuestions::NoDerivedTables() const {
    return SQLComboServerProperty::Instance().NoDerivedTables();
}

int32_t SQLNatServerQuestions::NoFullOuterJoin() const {
    return SQLComboServerProperty::Instance().NoFullOuterJoin();
}

int32_t SQLNatServerQuestions::IsNullColumnsOnly() const {
    return SQLComboServerProperty::Instance().IsNullColumnsOnly();
}

std::string SQLNatServerQuestions::SingleRowTable() const {
    return SQLComboServerProperty::Instance().SingleRowTable();
}

const SQLNatServerQuestions& sql_nat_server_questions() {
    return installed_questions ? *installed_questions : kRuntimeQuestions;
}

void sql_nat_set_server_questions(const SQLNatServerQuestions* questions) {
    installed_questions = questions;
}

// The number belongs to this object's address, so one alias prints alike wherever the same context
// meets it. That is why aliases cannot be copied.
void SQLRSNatAlias::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    char number[16];
    std::snprintf(number, sizeof number, "%d", context.GetAliasId(this));
    printer.Print(prefix_);
    printer.Print(number);
}

void SQLRSNatTable::Print(Printer&, SQLRSNatPrintContext&) const {}

SQLRSNatTableName::SQLRSNatTableName() : languageMask_(all_languages()) {}

// `usage` is indexed by the schema's column position and holds a language mask for each column;
// columns past its end add nothing. Two multi-language columns with masks 1 and 4 give 5.
void SQLRSNatTableName::SimplifyTree(const SQLNatLanguageUsage& usage) {
    if (!textTable_) return;
    uint64_t mask = 0;
    for (int32_t i = 0; schema_ && i < schema_->GetNumCols(); ++i) {
        if (schema_->GetColumnDescriptor(i).type != QUARL_ML_STRING) continue;
        if (static_cast<size_t>(i) < usage.size()) mask |= usage[static_cast<size_t>(i)];
    }
    // The old mask is replaced, not intersected. When no multi-language column is read it becomes
    // 0, and Print then writes no text-table join.
    languageMask_ = mask;
}

void SQLRSNatTableName::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print(name_.c_str());
    printer.Print(" ");
    alias_.Print(printer, context);
    if (!textTable_) return;
    const int32_t languages = std::clamp(al_lang_count(), 1, 64);
    // Language 0 gets no join here, whatever its bit says. With mask 5 and three languages, only
    // language 2 is joined. The clamp above keeps the shift below 64.
    for (int32_t i = 1; i < languages; ++i) {
        if ((languageMask_ >> i & 1) == 0) continue;
        // The shadow alias is built around the table's own alias, as in "s_", the language code
        // and "_t3", so two uses of one table in a statement keep their text rows apart.
        const std::string prefix = std::string("s_") + sql_nat_lang_code(i) + "_";
        const auto print_shadow = [&] {
            printer.Print(prefix.c_str());
            alias_.Print(printer, context);
        };
        printer.Print(" INNER JOIN ");
        printer.Print(textTable_->name.c_str());
        printer.Print(" ");
        print_shadow();
        printer.Print(" ON ");
        print_shadow();
        printer.Print(".");
        printer.Print(textTable_->key_column.c_str());
        printer.Print(" = ");
        alias_.Print(printer, context);
        printer.Print(".");
        printer.Print(textTable_->key_column.c_str());
        printer.Print(" AND ");
        print_shadow();
        printer.Print(".");
        printer.Print(textTable_->language_column.c_str());
        printer.Print(" = '");
        printer.Print(sql_nat_lang_code(i));
        printer.Print("'");
    }
}

void SQLRSNatJoinedTable::SimplifyTree(const SQLNatLanguageUsage&) {
    sql_internal_error(__FILE__, __LINE__, "SQLRSNatJoinedTable::SimplifyTree called");
}

void SQLRSNatJoinedTable::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    left_->Print(printer, context);
    // True only for an inner join without condition on a database that has no CROSS JOIN. It is
    // then printed as INNER JOIN and needs the ON 1=1 at the end.
    const bool no_cross_join = !condition_ && kind_ == kNatInnerJoin && sql_nat_server_questions().NoCrossJoin() != 0;
    switch (kind_) {
        case kNatInnerJoin: printer.Print(condition_ || no_cross_join ? " INNER JOIN " : " CROSS JOIN "); break;
        case kNatLeftJoin: printer.Print(" LEFT JOIN "); break;
        case kNatRightJoin: printer.Print(" RIGHT JOIN "); break;
        case kNatFullJoin: printer.Print(" FULL JOIN "); break;
        default: break;
    }
    // A join on the right nests through its own ON; after CROSS JOIN, which has none, it would read as the right
    // operand of the joins before it, and is enclosed.
    const bool enclosed = !condition_ && kind_ == kNatInnerJoin && !no_cross_join &&
                          dynamic_cast<const SQLRSNatJoinedTable*>(right_.get()) != nullptr;
    // For example, t1 CROSS JOIN (t2 INNER JOIN t3 ON ...).
    if (enclosed) printer.Print("(");
    right_->Print(printer, context);
    if (enclosed) printer.Print(")");
    if (condition_) {
        printer.Print(" ON ");
        condition_->Print(printer, context);
    } else if (kind_ == kNatInnerJoin ? no_cross_join : sql_nat_server_questions().NoCrossJoin() != 0) {
        printer.Print(" ON 1=1");
    }
}

void SQLRSNatDerivedTable::SimplifyTree(const SQLNatLanguageUsage&) {
    sql_internal_error(__FILE__, __LINE__, "SQLRSNatDerivedTable::SimplifyTree called");
}

void SQLRSNatDerivedTable::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("(");
    query_->Print(printer, context);
    printer.Print(") ");
    alias_.Print(printer, context);
}

}  // namespace tarv
