/*
 * Turns enum_description into a simple CASE while names are resolved. ResolveNames looks the
 * column up in the scopes, finds its field and domain in the data dictionary, and builds one WHEN
 * clause for each enumeration value it takes from there. The replacement takes over the line
 * number and the original expression is destroyed, so the methods for later stages do no work
 * here. What comes before resolution, such as copying, dumping and comparing, works on the written
 * column and the optional language.
 */
#include "sql/plan/expressions/enum_description.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "sql/base/exceptions.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/expressions/indexing.h"
#include "sql/plan/usage_reports.h"

namespace tarv {
namespace {

// The most values a domain's enumeration may have.
constexpr size_t kMaxEnumValues = 255;
// Tried by enumeration_of when the domain has no enumeration in the language asked for.
constexpr char kFallbackLanguage = '2';

// Passes the length along with the pointer, because a string_view need not end in a null
// character.
SQLVTSCValueExprPtr string_constant(std::string_view text) {
    return std::make_unique<SQLVTSCStringConst>(text.data(), static_cast<int64_t>(text.size()));
}

// The element index after the first "(" of an identifier that ends in "(digits)".
int32_t written_index(const std::string& text) {
    // Relies on EndsWithIndex having accepted the identifier, so a "(" exists and the last
    // character is ")". For "status(12)" the bracket is at 6 and the digits at 7 and 8 are read,
    // giving 12.
    size_t open = text.find('(');
    int32_t index = 0;
    std::from_chars(text.data() + open + 1, text.data() + text.size() - 1, index);
    return index;
}

// The enumeration in `language`, else in the fallback language, else null. The caller has to
// handle null, which means that neither fetch found one.
const qpd_enum_lang* enumeration_of(const qpd_domain& domain, char language) {
    // A failed fetch logs which language the domain lacks; that is no fault here.
    QuietLog quiet;
    // `quiet` stays alive until the return, so it covers both fetches.
    const qpd_enum_lang* definition = get_enum_def(domain, language);
    if (definition == nullptr) definition = get_enum_def(domain, kFallbackLanguage);
    return definition;
}

}  // namespace

SQLVTSCEnumDescription::SQLVTSCEnumDescription(std::unique_ptr<SQLVTSCIdentifier> column,
                                               std::unique_ptr<SQLVTSCStringConst> language)
    : column(std::move(column)), language(std::move(language)) {}

SQLVTSCValueExprPtr SQLVTSCEnumDescription::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    return self;
}

SQLVTSCValueExprPtr SQLVTSCEnumDescription::Clone() const {
    return std::make_unique<SQLVTSCEnumDescription>(sql_clone(column), sql_clone(language));
}

SQLValueExprPtr SQLVTSCEnumDescription::CreateRS(const SQLVTCreateRSContext&) const {
    return nullptr;
}

void SQLVTSCEnumDescription::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "EnumDescription(" << sql_indent;
    column->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ", Language: ";
    if (language != nullptr)
        language->Dump();
    else if (SQLLogger* log = sql_dump_log())
        *log << "<default>";
    if (SQLLogger* log = sql_dump_log()) *log << sql_unindent << ")";
}

void SQLVTSCEnumDescription::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kValueExpressionSource, __LINE__, "SQLVTSCEnumDescription::MapColumnIds() called");
}

SQLVTSCValueExprPtr SQLVTSCEnumDescription::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes,
                                                         SQLVTreeData&, uint32_t flags, const SQLWhereUsedHook* hook,
                                                         int32_t) {
    const bool in_set_function = (flags & kMapSetFunctionArgument) != 0;
    SQLVTColumnRefInfo info;
    bool indexed = false;
    int32_t index = 0;
    bool found = scopes.ResolveColumn(column->GetLookupName(), info, in_set_function);
    // The name as a whole was tried first, so a column really named "status(2)" wins over element
    // 2 of an array "status". The split into name and index is made only where the caller's flags
    // allow it.
    if (!found && (flags & kMapIdentifierNames) != 0 && column->EndsWithIndex()) {
        const std::string& name = column->GetName();
        SQLVTIdentifierName element = column->GetLookupName();
        // For "t.status(3)" the lookup becomes column "status" with text "t.status", and the index
        // is 3. separate_parts is set here because the copy may hold false, which an identifier
        // written as one part with a dot gets.
        element.column = name.substr(0, name.find('('));
        element.text = column->HasQualifier() ? column->GetQualifier() + "." + element.column : element.column;
        element.separate_parts = true;
        if (!scopes.ResolveColumn(element, info, in_set_function))
            column->RaiseSyntaxError("42I03", "Unknown column '" + element.text + "'");
        found = indexed = true;
        index = written_index(name);
    }
    if (!found) column->RaiseSyntaxError("42I03", "Unknown column '" + column->GetText() + "'");
    // A length of 0 is refused here too, which is what makes front() below valid. The check comes
    // after the column lookup, so an unknown column is reported first.
    if (language != nullptr && language->GetLength() != 1)
        language->RaiseSyntaxError(
            "42I86", "The length of the language specification in an enum_description function must be exactly 1");
    const char language_character = language != nullptr ? language->GetText().front() : user_record().language;
    if (info.kind == SQLVTColumnRefInfo::kCombined)
        column->RaiseSyntaxError("42I10",
                                 "Combined column '" + column->GetText() + "' used in enum_description function");
    // Both names are needed for the dictionary key "table.column" below; they are empty where no
    // base table provides the column.
    if (info.source_table_name.empty() || info.source_column.empty())
        column->RaiseSyntaxError(
            "42I86", "The first operand of the enum_description function must identify a column of a table name");
    const qpd_column* field = qpd_get_field(info.source_table_name + "." + info.source_column);
    // Tested before the type, so an array without an index raises 42I50 even when its domain is no
    // enumeration.
    if (field != nullptr && field->dept >= 2 && !indexed)
        RaiseSyntaxError("42I50", "Invalid use of array value in enum_description function");
    // The code below dereferences both the field and its domain, so it depends on this raise not
    // returning.
    if (field == nullptr || field->domain == nullptr || field->domain->type != QDM_ENUM)
        RaiseSyntaxError("42T28",
                         "Type conflict on enum_description function. The first operand should identify a table "
                         "column of type DB.ENUM");
    // Stands after the refusals, so the hook is not handed a column that failed one of them.
    sql_qualified_name(hook, info.source_table_name, info.source_column);

    const qpd_enum_lang* definition = enumeration_of(*field->domain, language_character);
    auto clauses = std::make_unique<SQLVTSCCaseWhenClauseList>();
    SQLVTSCValueExprPtr operand;
    SQLVTSCValueExprPtr otherwise;
    if (definition != nullptr) {
        // With an index, the element and not the whole array becomes the operand: "status(3)"
        // gives a CASE over status indexed by 3.
        operand = std::make_unique<SQLVTSCColumnRef>(info.levels_out, info.column, *info.descriptor);
        if (indexed)
            operand =
                std::make_unique<SQLVTSCIndexing>(std::move(operand), std::make_unique<SQLVTSCIntegerConst>(index));
        // Values past the limit get no clause and `otherwise` stays null, so they end up without a
        // description. The minimum also keeps `count` within the size, as first(count) requires.
        size_t count = std::min(definition->elements.size(), kMaxEnumValues);
        for (const qpd_enum_element& element : definition->elements.first(count))
            clauses->Append(std::make_unique<SQLVTSCCaseWhenClause>(
                std::make_unique<SQLVTSCIntegerConst>(element.value), string_constant(element.text)));
    } else {
        // Builds CASE 1 WHEN 1 THEN NULL ELSE ' ' END. The first clause matches for every row, so
        // the ELSE text is not reached; it is there to give the CASE the type STRING.
        operand = std::make_unique<SQLVTSCIntegerConst>(1);
        clauses->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::make_unique<SQLVTSCIntegerConst>(1), nullptr));
        otherwise = string_constant(" ");
    }
    auto replacement =
        std::make_unique<SQLVTSCSimpleCase>(std::move(operand), std::move(clauses), std::move(otherwise));
    // Has to come before the reset below, which destroys this object and with it lineNumber,
    // column and language.
    replacement->lineNumber = lineNumber;
    self.reset();
    return replacement;
}

bool SQLVTSCEnumDescription::EqualsEnumDescription(const SQLVTSCEnumDescription& other) const {
    if (!other.column->EqualsIdentifier(*column)) return false;
    // Reached with at least one null pointer, so comparing the pointers is true just when both are
    // null. An omitted language therefore differs from a written one, even if the user's language
    // is the same character.
    if (language == nullptr || other.language == nullptr) return language == other.language;
    return language->EqualsStringConst(*other.language);
}

}  // namespace tarv
