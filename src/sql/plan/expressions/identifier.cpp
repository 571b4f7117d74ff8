/*
 * Holds a column name as written and replaces it with what it stands for. The constructors
 * validate the parts, fold them to lower case and split or join qualifier and column, so later
 * lookups see one spelling. ResolveNames then tries a column of the scopes, an array element
 * written as "name(digits)" and finally a domain constant, and raises 42I03 when none fits. The
 * result is a column reference, a list of components, an indexing or a constant, which carries the
 * identifier's line number. Columns that are found are reported to the where-used hook on the way.
 */
#include "sql/plan/expressions/identifier.h"

#include <cctype>
#include <charconv>
#include <string>

#include "db/dictionary/enumerations.h"
#include "sql/base/exceptions.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/expressions/indexing.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/nodes/table_columns.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

namespace {

constexpr std::string_view kUtcColumn = "rcd_utc";

std::string lower_case(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string take_text(SQLVTSCIdentifier::StringPtr part) {
    // Validation must come before Release, which empties the part that Validate reads.
    part->Validate();
    return SQLVTSCIdentifier::String::Release(std::move(part));
}

// "table.column" for the where-used hook; the correlation name stands for the table where no base table provides
// the column.
void report_column(const SQLWhereUsedHook* hook, const SQLVTColumnRefInfo& info, std::string_view column) {
    if (hook == nullptr) return;
    std::string text = info.source_table_name.empty() ? info.correlation_name : info.source_table_name;
    text += '.';
    text += column;
    sql_report_where_used(hook, text, kWhereUsedColumn);
}

// A multi-language column where the statement asks for one language's text reads it in the language that the
// statement's language parameter holds when the execution tree is made.
SQLVTSCValueExprPtr select_language(SQLVTSCValueExprPtr column, SQLVTreeData& data, uint32_t flags) {
    if ((flags & kMapMLStringAsIs) != 0) return column;
    return sql_select_statement_language(std::move(column), data);
}

}  // namespace

// Accepts the codes 32 to 126, so spaces, dots and brackets pass, while a tab raises "Illegal
// character 9 in identifier". The part must still hold its text: after Release, value() would
// throw.
void SQLVTSCIdentifier::String::Validate() const {
    const std::string& part = text.value();
    if (part.empty()) RaiseSyntaxError("42I00", "Empty identifier");
    for (char c : part) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126)
            RaiseSyntaxError("42I00", "Illegal character " + std::to_string(byte) + " in identifier");
    }
}

std::string SQLVTSCIdentifier::String::Release(std::unique_ptr<String> self) {
    std::string released = std::move(self->text).value();
    // Moving out of an optional leaves it engaged with a moved-from string; the reset marks the
    // part as taken.
    self->text.reset();
    return released;
}

SQLVTSCIdentifier::SQLVTSCIdentifier(StringPtr part) {
    // Read before the part is moved away on the next line.
    lineNumber = part->lineNumber;
    parts.text = lower_case(take_text(std::move(part)));
    size_t dot = parts.text.find('.');
    parts.separate_parts = dot == std::string::npos;
    // Splits at the first dot: "T.Status" becomes qualifier "t" and column "status", and "a.b.c"
    // becomes "a" and "b.c". With a leading dot the whole text stays the column and there is no
    // qualifier.
    if (dot != std::string::npos && dot > 0) {
        parts.qualifier = parts.text.substr(0, dot);
        parts.column = parts.text.substr(dot + 1);
    } else {
        parts.column = parts.text;
    }
}

// The qualifier may be null, the name may not. Nothing is split here, so a dot inside either part
// remains part of it. The line is that of the qualifier when there is one, since it is written
// first.
SQLVTSCIdentifier::SQLVTSCIdentifier(StringPtr qualifier_part, StringPtr name_part) {
    if (qualifier_part != nullptr) {
        lineNumber = qualifier_part->lineNumber;
        parts.qualifier = lower_case(take_text(std::move(qualifier_part)));
    } else {
        lineNumber = name_part->lineNumber;
    }
    parts.column = lower_case(take_text(std::move(name_part)));
    parts.text = HasQualifier() ? parts.qualifier + "." + parts.column : parts.column;
}

SQLVTIdentifierName SQLVTSCIdentifier::GetLookupName() const {
    SQLVTIdentifierName name = parts;
    name.line = lineNumber;
    return name;
}

bool SQLVTSCIdentifier::EndsWithIndex() const {
    const std::string& text = parts.text;
    size_t size = text.size();
    // Four characters are the shortest match, as in "a(1)".
    if (size < 4 || text[size - 1] != ')' || !std::isdigit(static_cast<unsigned char>(text[size - 2]))) return false;
    size_t at = size - 2;
    while (at > 0 && std::isdigit(static_cast<unsigned char>(text[at]))) --at;
    // In "status(12)" the scan moves back from position 8 to the bracket at 6, which matches.
    // "(12)" ends at position 0 and fails, because no name stands before the bracket.
    return text[at] == '(' && at > 0;
}

// Like CreateRS below, this belongs to the expression that replaces the identifier. There is no
// return statement, so the code depends on sql_internal_error not coming back.
SQLVTSCValueExprPtr SQLVTSCIdentifier::Cast(SQLVTSCValueExprPtr, uint32_t, int32_t) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCIdentifier::Cast() called");
}

SQLVTSCValueExprPtr SQLVTSCIdentifier::Clone() const {
    // Hands over the parts already folded and split, so they are not validated a second time.
    return SQLVTSCValueExprPtr(new SQLVTSCIdentifier(parts));
}

SQLValueExprPtr SQLVTSCIdentifier::CreateRS(const SQLVTCreateRSContext&) const {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCIdentifier::CreateRS() called");
}

void SQLVTSCIdentifier::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "Identifier(" << parts.text << ")";
}

SQLVTSCValueExprPtr SQLVTSCIdentifier::ResolveNames(SQLVTSCValueExprPtr, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                    uint32_t flags, const SQLWhereUsedHook* hook,
                                                    int32_t in_expression) {
    const std::string& text = parts.text;
    SQLVTColumnRefInfo info;
    SQLVTSCValueExprPtr result;
    // The full name has priority, so a column whose own name ends in "(2)" is found before an
    // array element is considered.
    if (!scopes.ResolveColumn(GetLookupName(), info, (flags & kMapSetFunctionArgument) != 0)) {
        if ((flags & kMapIdentifierNames) != 0 && EndsWithIndex())
            result = ResolveArrayElement(scopes, data, flags, hook, in_expression);
        // Either yields a constant or raises, so `result` is not null after this branch.
        if (result == nullptr) result = ResolveDomainConstant();
    } else if ((flags & kMapSetFunctionArgument) != 0 && info.levels_out < 0) {
        RaiseSyntaxError("42I90", "Outer column reference '" + text + "' used in set function specification");
    } else if (info.kind == SQLVTColumnRefInfo::kCombined) {
        // A combined column stands for several columns and has no single value. Callers that want
        // to word their own refusal pass 0 and test the result, as SQLVTSCFunction does.
        if (in_expression != 0) RaiseSyntaxError("42I10", "Combined column '" + text + "' used in expression");
        SQLVTSCValueExprList components;
        for (int32_t column : info.children) {
            const ColumnDescriptor* descriptor = scopes.GetColumnDescriptor(info.levels_out, column);
            if (descriptor == nullptr)
                sql_internal_error(__FILE__, __LINE__, "SQLVTSCIdentifier::ResolveNames(): no column %d of '%s'",
                                   column, text.c_str());
            SQLVTSCValueExprPtr component = std::make_unique<SQLVTSCColumnRef>(info.levels_out, column, *descriptor);
            // Set on each component, because the assignment at the end reaches just the outermost
            // expression.
            component->lineNumber = lineNumber;
            if (descriptor->type == QUARL_ML_STRING) component = select_language(std::move(component), data, flags);
            components.Append(std::move(component));
            report_column(hook, info, descriptor->name);
        }
        // The combined column is reported in addition to its components, after them.
        report_column(hook, info, info.combined_name);
        result = std::make_unique<SQLVTSCPseudoColumnRef>(info.combined_name, std::move(components));
    } else {
        const ColumnDescriptor* descriptor = info.descriptor;
        if (descriptor == nullptr)
            sql_internal_error(__FILE__, __LINE__, "SQLVTSCIdentifier::ResolveNames(): no descriptor for '%s'",
                               text.c_str());
        // The scope can offer this column although the base table itself has none. Depending on
        // kMapRcdUtcNull it is then read as the constant built from 0 or treated as an unknown
        // name.
        if (info.in_base_table != 0 && descriptor->name == kUtcColumn && info.source_table != nullptr &&
            !sql_table_has_utc_column(*info.source_table)) {
            if ((flags & kMapRcdUtcNull) == 0) RaiseSyntaxError("42I03", "Unknown column '" + text + "'");
            result = std::make_unique<SQLVTSCTimestampConst>(0);
        } else {
            if (descriptor->type == QUARL_BLOB && (flags & kMapBlobAllowed) == 0)
                RaiseSyntaxError("42I94", "Unsupported use of BLOB column '" + descriptor->name + "'");
            if (!info.compnr_tables.empty())
                result = std::make_unique<SQLVTSCCompnrColumnRef>(info.levels_out, info.column, *descriptor,
                                                                  info.compnr_tables);
            else
                result = std::make_unique<SQLVTSCColumnRef>(info.levels_out, info.column, *descriptor);
            if (descriptor->type == QUARL_ML_STRING) {
                // Must precede select_language, which takes the reference over; the assignment at
                // the end may then reach just the expression around it.
                result->lineNumber = lineNumber;
                result = select_language(std::move(result), data, flags);
            }
        }
        // Uses the descriptor's name instead of the written text, and comes after the refusals
        // above.
        report_column(hook, info, descriptor->name);
    }
    result->lineNumber = lineNumber;
    return result;
}

// Rewrites "t.status(3)" as an indexing of the identifier t.status by 3 and resolves that.
// EndsWithIndex must have accepted the name. Null means that the digits do not fit an int32_t, as
// in "status(9999999999)", and lets the caller go on to the domain constants.
SQLVTSCValueExprPtr SQLVTSCIdentifier::ResolveArrayElement(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                                           const SQLWhereUsedHook* hook, int32_t in_expression) const {
    const std::string& name = parts.column;
    size_t open = name.rfind('(');
    size_t close = name.rfind(')');
    int32_t element = 0;
    auto [end, error] = std::from_chars(name.data() + open + 1, name.data() + close, element);
    if (error != std::errc() || end != name.data() + close) return nullptr;
    // The new parts pass through validation again, so "t.(3)", which has nothing between dot and
    // bracket, raises 42I00 for an empty identifier.
    auto name_part = std::make_unique<String>(name.substr(0, open));
    name_part->lineNumber = lineNumber;
    StringPtr qualifier_part;
    if (HasQualifier()) {
        qualifier_part = std::make_unique<String>(parts.qualifier);
        qualifier_part->lineNumber = lineNumber;
    }
    auto array = std::make_unique<SQLVTSCIdentifier>(std::move(qualifier_part), std::move(name_part));
    auto index = std::make_unique<SQLVTSCIntegerConst>(element);
    index->lineNumber = lineNumber;
    SQLVTSCValueExprPtr indexing = std::make_unique<SQLVTSCIndexing>(std::move(array), std::move(index));
    indexing->lineNumber = lineNumber;
    // Resolves the array identifier in turn with the same flags and hook, so the array's own
    // lookup does the reporting and this method need not.
    sql_resolve_names(indexing, scopes, data, flags, hook, in_expression);
    return indexing;
}

SQLVTSCValueExprPtr SQLVTSCIdentifier::ResolveDomainConstant() const {
    int32_t value = 0;
    // Last attempt for a name, hence the message about a column. A constant whose value is 0 is
    // treated like one that was not found.
    if (qpd_find_domain(parts.text, &value) == nullptr || value == 0)
        RaiseSyntaxError("42I03", "Unknown column '" + parts.text + "'");
    return std::make_unique<SQLVTSCIntegerConst>(value);
}

}  // namespace tarv
