/*
 * Reads a stored text through the column that holds its number, on the plan side. Name resolution
 * consumes the written identifier and leaves a resolved reference, the table it came from and, if
 * selected, that table's company-number column; casts, checks and the evaluable counterpart then
 * work on this resolved state. Building the counterpart first asks which company the table is read
 * for, because that decides between a text source fixed at that moment and one chosen row by row.
 */
#include "sql/plan/expressions/text_content.h"

#include <string>

#include "db/dictionary/dictionary.h"
#include "env/users/user_record.h"
#include "sql/base/exceptions.h"
#include "sql/client/compnr_map.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/usage_reports.h"
#include "sql/wire/parameter.h"

namespace tarv {
namespace {

// The column of the innermost scope level that is `table`'s company-number column, or null.
SQLVTSCValueExprPtr compnr_column_of(SQLVTScopeStack& scopes, const SQLVTTable* table) {
    SQLVTColumnRefInfo info;
    for (int32_t position = 0; position < scopes.GetNumCols(); ++position) {
        scopes.GetColumnInfoByPos(position, info);
        // A column that serves as company number for several tables, or for none, is passed over;
        // the first one tied to this table alone wins.
        if (info.compnr_tables.size() != 1 || info.compnr_tables.front() != table) continue;
        return std::make_unique<SQLVTSCColumnRef>(0, position, *scopes.GetColumnDescriptor(0, position));
    }
    return nullptr;
}

}  // namespace

SQLVTSCTextContent::SQLVTSCTextContent(std::unique_ptr<SQLVTSCIdentifier> column,
                                       std::unique_ptr<SQLVTSCStringConst> language)
    : column(std::move(column)), language(std::move(language)) {}

SQLVTSCTextContent::~SQLVTSCTextContent() = default;

SQLVTSCValueExprPtr SQLVTSCTextContent::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    // Only the operand is cast, since the expression itself delivers a STRING; before resolution
    // there is nothing to cast.
    if (text_reference != nullptr) sql_cast(text_reference, QUARL_INTEGER, 1);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCTextContent::Clone() const {
    auto copy = std::make_unique<SQLVTSCTextContent>(sql_clone(column), sql_clone(language));
    // The constructor takes only the written parts, so the resolved state is carried over by hand.
    // The table is not owned: both copies point to the same one.
    copy->text_reference = sql_clone(text_reference);
    copy->table = table;
    copy->compnr_column = sql_clone(compnr_column);
    return copy;
}

// Answers one company number, or sets multi_company when the rows may belong to several; the
// number must then not be taken for the company of the whole table. A set holding only 100 gives
// 100 and false; one holding 100 and 200 gives whichever comes first and true.
int32_t SQLVTSCTextContent::CompanyOfTable(bool& multi_company) const {
    multi_company = false;
    const SQLVTCompnrSet& companies = table->GetCompnrSet();
    if (companies.Contains(SQLVTCompnrSet::kUnrestrictedBit)) {
        const SQLParameter* current = table->GetCompnrParameter();
        // An unrestricted set names no company, so the number comes from the table's parameter,
        // which must have a value by the time the evaluable counterpart is built.
        if (current == nullptr || !current->IsValueSet() || current->IsNull())
            throw SQLExInvalidExecTree("the company of table '" + table->GetCorrelationName() + "' is not known");
        return current->GetValueStore().GetInteger();
    }
    // With a parameter in the set the members are not counted here: the table is treated as read
    // for several companies, and -1 is only a filler.
    if (companies.HasParameter()) {
        multi_company = true;
        return -1;
    }
    // Stepping moves the set's cursor, so a copy is walked instead of the table's own set.
    SQLVTCompnrSet members = companies;
    members.ResetCursor();
    // A table read for no company yields no row whose text could be asked for; company 0 stands in.
    if (!members.NextCompnr()) return 0;
    int32_t first = members.GetCompnr();
    // The second step serves only to learn whether there is another member.
    if (members.NextCompnr()) multi_company = true;
    return first;
}

SQLValueExprPtr SQLVTSCTextContent::CreateRS(const SQLVTCreateRSContext& context) const {
    if (text_reference == nullptr || table == nullptr)
        sql_internal_error(__FILE__, __LINE__, "SQLVTSCTextContent::CreateRS() called before name resolution");
    bool multi_company = false;
    int32_t compnr = CompanyOfTable(multi_company);
    // The missing column matters only for several companies; with one company no row has to name
    // it.
    if (multi_company && compnr_column == nullptr)
        RaiseSyntaxError("42I87",
                         "To use the text_content function in a multi company context the company number column of "
                         "table '" +
                             table->GetCorrelationName() + "' must be in scope");
    SQLValueExprPtr number = text_reference->CreateRS(context);
    SQLValueExprPtr text_language;
    if (language != nullptr) {
        text_language = language->CreateRS(context);
    } else {
        // The user's language is read at each call, not kept in the plan. The view needs its
        // length of 1 because a lone char has no terminator.
        const char user_language = user_record().language;
        text_language = std::make_unique<SQLRSSCStringConst>(std::string_view(&user_language, 1));
    }
    // The company differs by row, so the table name is handed over with the column; for one
    // company the number is mapped right now.
    if (multi_company)
        return std::make_unique<SQLRSSCTextContent>(std::move(number), std::move(text_language),
                                                    compnr_column->CreateRS(context), table->GetTableName());
    return std::make_unique<SQLRSSCTextContent>(std::move(number), std::move(text_language),
                                                compnr_map_number(table->GetTableName(), compnr));
}

void SQLVTSCTextContent::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "TextContent(" << sql_indent;
    // Resolution empties the identifier before it stores the reference, so at most one of the two
    // is present.
    if (column != nullptr)
        column->Dump();
    else if (text_reference != nullptr)
        text_reference->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ", Language: ";
    if (language != nullptr)
        language->Dump();
    else if (SQLLogger* log = sql_dump_log())
        *log << "<default>";
    if (compnr_column != nullptr) {
        if (SQLLogger* log = sql_dump_log()) *log << ", CompnrColumnRef: ";
        compnr_column->Dump();
    }
    if (SQLLogger* log = sql_dump_log()) *log << sql_unindent << ")";
}

void SQLVTSCTextContent::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kValueExpressionSource, __LINE__, "SQLVTSCTextContent::MapColumnIds() called");
}

SQLVTSCValueExprPtr SQLVTSCTextContent::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes,
                                                     SQLVTreeData& data, uint32_t flags, const SQLWhereUsedHook* hook,
                                                     int32_t) {
    // An empty identifier means that resolution has already taken it, so a repeated call changes
    // nothing.
    if (column == nullptr) return self;
    SQLVTColumnRefInfo info;
    if (!scopes.ResolveColumn(column->GetLookupName(), info, (flags & kMapSetFunctionArgument) != 0))
        column->RaiseSyntaxError("42I03", "Unknown column '" + column->GetText() + "'");
    if (info.kind == SQLVTColumnRefInfo::kCombined)
        column->RaiseSyntaxError("42I10", "Combined column '" + column->GetText() + "' used in text_content function");
    if (info.source_table_name.empty() || info.source_column.empty() || info.source_table == nullptr)
        RaiseSyntaxError("42T29",
                         "The first operand of the text_content function must identify a column of a table name");
    const qpd_column* field = qpd_get_field(info.source_table_name + "." + info.source_column);
    // Depth is tested before type, so an array column gives 42I50 whatever its type, while a
    // column without a field description falls through to 42T28.
    if (field != nullptr && field->dept > 1)
        RaiseSyntaxError("42I50", "Invalid use of array value in text_content function");
    if (field == nullptr || field->domain == nullptr || field->domain->type != QDM_LONG_U)
        RaiseSyntaxError("42T28",
                         "Type conflict on text_content function. The first operand should identify a table column "
                         "of type DB.TEXT");
    sql_qualified_name(hook, info.source_table_name, info.source_column);
    table = info.source_table;
    compnr_column = compnr_column_of(scopes, table);
    if (language != nullptr && language->GetLength() != 1)
        language->RaiseSyntaxError(
            "42I87", "The length of the language specification in a text_content function must be exactly 1");
    // Ownership moves to a pointer of the base class, because resolution may put another
    // expression in the identifier's place. If it throws, text_reference stays unset.
    SQLVTSCValueExprPtr reference(column.release());
    sql_resolve_names(reference, scopes, data, flags, hook, 0);
    text_reference = std::move(reference);
    return self;
}

bool SQLVTSCTextContent::EqualsTextContent(const SQLVTSCTextContent& other) const {
    // When either side is empty, the pointers differ exactly if the other is present. A resolved
    // expression therefore never equals an unresolved one, and two resolved ones are told apart by
    // the references compared last.
    if (column == nullptr || other.column == nullptr) {
        if (column != other.column) return false;
    } else if (!column->EqualsIdentifier(*other.column)) {
        return false;
    }
    if (language == nullptr || other.language == nullptr) {
        if (language != other.language) return false;
    } else if (!language->EqualsStringConst(*other.language)) {
        return false;
    }
    return sql_same_expression(text_reference.get(), other.text_reference.get());
}

void SQLVTSCTextContent::CheckTypes() {
    if (text_reference == nullptr) return;
    text_reference->CheckTypes();
    if (language != nullptr) language->CheckTypes();
    // INTEGER need only be among the possible types, since Cast later settles the reference on it.
    if (!text_reference->GetTypeFlags().Contains(QUARL_INTEGER))
        RaiseSyntaxError("42T29",
                         "Type conflict on text_content function. The first operand should identify a table column "
                         "of type DB.TEXT");
}

void SQLVTSCTextContent::CheckArrayUse() {
    if (text_reference == nullptr) return;
    text_reference->CheckArrayUse();
    // This also refuses -1, the depth of a value that cannot be told yet.
    if (text_reference->GetDepth() != 1)
        RaiseSyntaxError("42I87", "Invalid use of array value in text_content function");
    if (language != nullptr) language->CheckArrayUse();
}

}  // namespace tarv
