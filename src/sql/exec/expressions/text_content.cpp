/*
 * Fetches a text by number and language from a text table, for a company that is either fixed or
 * worked out per row. The two constructors set the variant, and the methods tell them apart by
 * whether the company expression is present. GetValueStore gathers the operand stores and must
 * precede Evaluate, which reads them, settles the company and lets the text table write into the
 * result. The remaining passes forward to the operands, including the company where there is one.
 */
#include "sql/exec/expressions/text_content.h"

#include <limits>

#include "db/common/company_map.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/text_table.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {
namespace {

// Fills compnr when the company comes from an expression. Evaluate overwrites its copy of it
// before the lookup, so this value does not reach the text table.
constexpr int32_t kMultiCompany = -1;

// Accepts null so that GetCost can pass the optional company without a test. The locals start at
// zero because an expression may set neither figure.
void add_cost(const SQLRSSCValueExpr* expression, double& major, double& minor) {
    if (expression == nullptr) return;
    double expression_major = 0, expression_minor = 0;
    expression->GetCost(expression_major, expression_minor);
    major += expression_major;
    minor += expression_minor;
}

}  // namespace

SQLRSSCTextContent::SQLRSSCTextContent(SQLValueExprPtr text_number, SQLValueExprPtr language, int32_t compnr)
    : textNumber(std::move(text_number)), language(std::move(language)), compnr(compnr) {}

SQLRSSCTextContent::SQLRSSCTextContent(SQLValueExprPtr text_number, SQLValueExprPtr language, SQLValueExprPtr company,
                                       std::string map_table)
    : textNumber(std::move(text_number)),
      language(std::move(language)),
      company(std::move(company)),
      mapTable(std::move(map_table)),
      compnr(kMultiCompany) {}

// A company that changes per row can't be tied to one database instance, so the answer is 0 at
// once. For a fixed company, the instance registered for the text table is compared with the given
// one.
int32_t SQLRSSCTextContent::IsOnDBInstance(const SQLDatabaseInstance* instance) const {
    if (company != nullptr) return 0;
    std::unique_ptr<SQLDatabaseInstance> entry;
    try {
        entry = qpd_read_driver_dict(kTextTableName, static_cast<Compnr>(compnr));
    } catch (const SQLException&) {
        // No read driver for the text table in the company.
    }
    // Two missing instances count as the same and give 1; if just one is missing, the answer is 0.
    // Past this line both pointers can be followed.
    if (entry == nullptr || instance == nullptr) return entry == nullptr && instance == nullptr ? 1 : 0;
    return entry->IsSame(*instance) ? 1 : 0;
}

// The lookup itself weighs 100 major and 1 minor, and the operands' costs come on top. A
// correlated scalar subquery has the same major figure.
void SQLRSSCTextContent::GetCost(double& major, double& minor) const {
    major = 100;
    minor = 1;
    add_cost(textNumber.get(), major, minor);
    add_cost(language.get(), major, minor);
    add_cost(company.get(), major, minor);
}

void SQLRSSCTextContent::Accept(SQLVisitor& visitor) {
    textNumber->Accept(visitor);
    language->Accept(visitor);
    if (company != nullptr) company->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCTextContent::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    textNumber->GetColumnRefs(level, mode, list);
    language->GetColumnRefs(level, mode, list);
    if (company != nullptr) company->GetColumnRefs(level, mode, list);
}

ColumnDescriptor SQLRSSCTextContent::GetColumnDescriptor() const {
    // A text has no limit of its own; the largest length a descriptor holds stands for it.
    return sql_expression_descriptor(QUARL_STRING, std::numeric_limits<int32_t>::max(), 1, true, kColumnNullable, 3);
}

// A text number that is certainly NULL is enough, since Evaluate then returns NULL without looking
// at the language.
int32_t SQLRSSCTextContent::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    int32_t number = textNumber->GetNullifiedBehaviour(level, ranges);
    if (number == kCertainlyNull) return number;
    return sql_nullability_or(number, language->GetNullifiedBehaviour(level, ranges));
}

void SQLRSSCTextContent::SimplifySubqueries() {
    textNumber->SimplifySubqueries();
    language->SimplifySubqueries();
    if (company != nullptr) company->SimplifySubqueries();
}

// Without a company expression companyValue is set to null explicitly, so it matches the test that
// Evaluate makes on company before reading it.
SQLValueStore* SQLRSSCTextContent::GetValueStore(SQLPrepareContext& context) {
    textNumberValue = textNumber->GetValueStore(context);
    languageValue = language->GetValueStore(context);
    companyValue = company != nullptr ? company->GetValueStore(context) : nullptr;
    return &result;
}

// A NULL number or language gives NULL without any access to the text table. The number is tested
// before the language is evaluated, and the company is worked out only when both have a value.
void SQLRSSCTextContent::Evaluate() {
    textNumber->Evaluate();
    if (sql_value_is_null(*textNumberValue)) {
        result.SetNull();
        return;
    }
    language->Evaluate();
    if (sql_value_is_null(*languageValue)) {
        result.SetNull();
        return;
    }
    int32_t text_company = compnr;
    // The row's company number is narrowed to 16 bits and translated through the map found under
    // mapTable; the translated number is the one used for the lookup. A fixed compnr goes to the
    // lookup as it is.
    if (company != nullptr) {
        company->Evaluate();
        auto row_company = static_cast<int16_t>(companyValue->GetInteger());
        text_company = compnr_log_to_phys(compnr_find_map(mapTable), row_company);
    }
    std::string_view language_text = sql_value_bytes(*languageValue);
    // The lookup takes a single character: "EN" gives 'E', and an empty language becomes a blank.
    // The test is needed because front on an empty view is undefined.
    char language_character = language_text.empty() ? ' ' : language_text.front();
    // A text table set on this expression takes precedence; otherwise the shared instance is used.
    SQLTextTable& table = textTable != nullptr ? *textTable : SQLTextTable::Instance();
    table.GetText(textNumberValue->GetInteger(), language_character, text_company, attachHandle, result);
}

void SQLRSSCTextContent::Reset() {
    textNumber->Reset();
    language->Reset();
    if (company != nullptr) company->Reset();
}

// Each operand can be replaced in its own slot while this node stays in place. The store pointers
// are not updated here, so GetValueStore has to run again before the next Evaluate.
SQLValueExprPtr SQLRSSCTextContent::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                        const pSQLParameterList& parameters) {
    replace_column_refs(textNumber, level, columns, parameters);
    replace_column_refs(language, level, columns, parameters);
    if (company != nullptr) replace_column_refs(company, level, columns, parameters);
    return nullptr;
}

void SQLRSSCTextContent::Print() const {
    sql_trace("TextContent(");
    sql_trace_indent();
    textNumber->Print();
    sql_trace(", ");
    language->Print();
    sql_trace(", ");
    sql_trace_int(compnr);
    sql_trace_unindent();
    sql_trace(")");
}

// The constructor has to match the variant: with a company expression the map table goes along,
// without one the fixed number does.
SQLValueExprPtr SQLRSSCTextContent::Clone(SQLCloneContext context) const {
    SQLValueExprPtr number_copy = textNumber->Clone(context);
    SQLValueExprPtr language_copy = language->Clone(context);
    std::unique_ptr<SQLRSSCTextContent> copy;
    if (company != nullptr)
        copy = std::make_unique<SQLRSSCTextContent>(std::move(number_copy), std::move(language_copy),
                                                    company->Clone(context), mapTable);
    else
        copy = std::make_unique<SQLRSSCTextContent>(std::move(number_copy), std::move(language_copy), compnr);
    // Neither constructor takes the text table, so it is handed over here. Otherwise the copy
    // would fall back to the shared instance and could read other texts than the original.
    copy->textTable = textTable;
    return copy;
}

}  // namespace tarv
