/*
 * Turns the rows of a child into grouped rows. Mapping resolves the GROUP BY items to child
 * columns and wraps the child's scope level in a group level that refers back to this node.
 * DeriveSetFunctionTypes then collects the output columns in two parallel vectors, one of
 * specifications and one of descriptors, where the index is the output column number. Type checks
 * cast the collected arguments, and DoCreateRS translates columns and specifications for the
 * executing row source. Mapping must come first because it sets the statement data from which
 * language parameters are taken.
 */
#include "sql/plan/nodes/group.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/rowsource/group.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

constexpr int32_t kGroupByStep = 10;

// A column without a language parameter is marked by -1. Otherwise the parameter's value is read
// at this moment, so the row source is built for the language set when DoCreateRS runs.
int32_t language_number(const SQLParameter* language) {
    return language != nullptr ? language->GetInteger() : -1;
}

// MIN and MAX keep the argument's type, except that a multi-language string becomes a plain one,
// since the argument is evaluated in one language. SUM keeps the type too, while AVG is real even
// over integers. These results are nullable. A count is an integer and never null; the default
// branch serves COUNT and COUNT(*).
std::unique_ptr<ColumnDescriptor> set_function_descriptor(int32_t set_function, uint32_t type) {
    switch (set_function) {
        case SQLRSGroupSpec::kMin:
        case SQLRSGroupSpec::kMax:
            return std::make_unique<ColumnDescriptor>("", type == QUARL_ML_STRING ? QUARL_STRING : type, -1, false,
                                                      kLengthFixed, kColumnNullable, 1);
        case SQLRSGroupSpec::kSum:
            return std::make_unique<ColumnDescriptor>("", type, 0, false, kLengthFixed, kColumnNullable, 1);
        case SQLRSGroupSpec::kAvg:
            return std::make_unique<ColumnDescriptor>("", QUARL_REAL, 0, false, kLengthFixed, kColumnNullable, 1);
        default:
            return std::make_unique<ColumnDescriptor>("", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1);
    }
}

// The type must already be narrowed to one bit by SingleArgumentType, as a mask with several bits
// would pass here if just one of them fitted. MIN, MAX and COUNT take what that step lets through.
void check_set_function_type(const SQLVTSCValueExpr& argument, int32_t set_function, uint32_t type) {
    switch (set_function) {
        case SQLRSGroupSpec::kMin:
        case SQLRSGroupSpec::kMax:
        case SQLRSGroupSpec::kCount: return;
        case SQLRSGroupSpec::kSum:
            if ((type & (QUARL_INTEGER | QUARL_REAL | QUARL_INTERVAL_DAYS | QUARL_INTERVAL_SECONDS)) == 0)
                argument.RaiseSyntaxError("42T20", "Invalid argument type for SUM function");
            return;
        case SQLRSGroupSpec::kAvg:
            if ((type & (QUARL_INTEGER | QUARL_REAL)) == 0)
                argument.RaiseSyntaxError("42T20", "Invalid argument type for AVG function");
            return;
        default:
            sql_internal_error(__FILE__, __LINE__, "Unexpected set function specification: %d",
                               static_cast<int>(set_function));
    }
}

}  // namespace

SQLVTGroup::SQLVTGroup(SQLVTNodePtr child, std::unique_ptr<SQLVTGroupByList> group_by, bool grouping)
    : child(std::move(child)), group_by_list(std::move(group_by)), grouping(grouping) {}

// The specifications go last, from the newest to the oldest, after the child.
SQLVTGroup::~SQLVTGroup() {
    group_by_list.reset();
    descriptors.clear();
    child.reset();
    while (!specs.empty()) specs.pop_back();
}

SQLVTNode* SQLVTGroup::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTGroup::BuildRetryFilter() called");
}

ColumnDescriptor* SQLVTGroup::GetColumnDescriptor(int32_t column) {
    // The checked access throws for a column out of range, negative ones included, as the cast
    // makes them huge. The plain index into specs below relies on this and on both vectors having
    // the same length.
    ColumnDescriptor* own = descriptors.at(static_cast<size_t>(column)).get();
    if (own != nullptr) return own;
    // A null entry belongs to a grouping column that is not multi-language; it looks the same
    // after grouping, so the child's descriptor serves.
    return child->GetColumnDescriptor(specs[static_cast<size_t>(column)].column);
}

// The argument is a column number of the child, not an output column of this node. The answer is
// meaningful once mapping has filled the list.
bool SQLVTGroup::IsGroupColumn(int32_t column) const {
    for (const SQLVTGroupColumn& entry : group_columns)
        if (entry.column == column) return true;
    return false;
}

// Besides answering the parameter, this marks the statement as using a language, so it is not a
// pure query. For other types it answers null and marks nothing.
SQLParameter* SQLVTGroup::LanguageOf(const ColumnDescriptor& descriptor) {
    if (descriptor.type != QUARL_ML_STRING) return nullptr;
    statement_data->language_used = 1;
    return &statement_data->GetLanguageParameter();
}

void SQLVTGroup::MapGroupByItem(SQLVTSCIdentifier& item, SQLVTScopeStack& scopes, uint32_t flags,
                                const SQLWhereUsedHook* hook) {
    SQLVTColumnRefInfo info;
    if (!scopes.ResolveColumn(item.GetLookupName(), info, false))
        item.RaiseSyntaxError("42I03", "Unknown column '" + item.GetText() + "'");
    if (info.kind == SQLVTColumnRefInfo::kCombined) {
        // A combined column stands for several child columns and groups by each of them. With
        // children 3 and 4 the list gets two entries, and the hook hears of both columns and then
        // of the combined name.
        for (int32_t column : info.children) {
            ColumnDescriptor& descriptor = *child->GetColumnDescriptor(column);
            group_columns.push_back({column, LanguageOf(descriptor)});
            sql_report_where_used(hook, info.source_table_name + "." + descriptor.name, kWhereUsedColumn);
        }
        sql_report_where_used(hook, info.source_table_name + "." + info.combined_name, kWhereUsedColumn);
        return;
    }
    ColumnDescriptor& descriptor = *child->GetColumnDescriptor(info.column);
    // The scope can resolve rcd_utc for a table that has no such column. Unless the flags allow it
    // as null, the name is then treated as unknown, though the hook is still told of the use.
    bool missing_audit_column = (flags & kMapRcdUtcNull) == 0 && info.source_table != nullptr &&
                                !info.source_table->HasUtcColumn() && info.source_column == "rcd_utc";
    if (missing_audit_column) {
        sql_report_where_used(hook, info.source_table_name + "." + descriptor.name, kWhereUsedColumn);
        item.RaiseSyntaxError("42I03", "Unknown column '" + item.GetText() + "'");
    }
    SQLParameter* language = LanguageOf(descriptor);
    if (descriptor.type == QUARL_BLOB)
        RaiseSyntaxError("42I94", "Unsupported use of BLOB column '" + descriptor.name + "'");
    group_columns.push_back({info.column, language});
    sql_report_where_used(hook, info.source_table_name + "." + descriptor.name, kWhereUsedColumn);
}

SQLVTNodePtr SQLVTGroup::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, const SQLWhereUsedHook* hook) {
    statement_data = &data;
    // The child goes first because the GROUP BY items are resolved against the scope level it
    // leaves on top.
    sql_map_names(child, scopes, data, flags, hook);
    group_columns.clear();
    group_columns.reserve(group_by_list != nullptr ? group_by_list->size() : kGroupByStep);
    // Tells an empty list of mapped columns from one not mapped yet; Dump depends on the
    // difference.
    group_columns_mapped = true;
    if (group_by_list != nullptr) {
        for (const std::unique_ptr<SQLVTSCIdentifier>& item : *group_by_list)
            MapGroupByItem(*item, scopes, flags, hook);
        // The names are no longer needed: from here on the column numbers stand for them, in Dump
        // as well.
        group_by_list.reset();
    }
    // The child's level is replaced on the stack, not covered, and lives on inside the group
    // level. That level keeps a reference to this node, so the node must stay in place while the
    // level is in use.
    SQLVTScopeLevelPtr inner = scopes.Pop();
    scopes.Push(std::make_unique<SQLVTGroupScopeLevel>(*this, std::move(inner)));
    return self;
}

SQLVTNodePtr SQLVTGroup::Simplify(SQLVTNodePtr self) {
    // SetGrouping can still turn the flag on while later clauses are resolved, so this must not
    // run before they are done. Otherwise the node would hand over its child and drop out too
    // early.
    if (grouping) return self;
    return std::move(child);
}

// Set functions match when function and argument agree; the pointer comparison saves a deep one
// for a shared argument. Any other kind is COUNT(*), which has nothing further to compare.
bool SQLVTGroup::SameSpec(const SQLVTGroupSpec& stored, const SQLVTGroupSpec& other) const {
    if (stored.kind != other.kind) return false;
    switch (stored.kind) {
        case SQLVTGroupSpec::kGroupingColumn: return stored.column == other.column;
        case SQLVTGroupSpec::kSetFunction:
            return stored.set_function == other.set_function &&
                   (stored.argument == other.argument || stored.argument->Equals(*other.argument));
        default: return true;
    }
}

uint32_t SQLVTGroup::SingleArgumentType(SQLVTSCValueExpr& argument) const {
    uint32_t types = argument.GetTypeFlags().Get();
    // An argument that could be a number or a date is taken as a number, which removes an
    // ambiguity that would raise 42T31 below.
    if ((types & (QUARL_INTEGER | QUARL_REAL)) != 0) types &= ~SQLVTTypeFlags::kDateTimes;
    // Clearing the lowest set bit leaves zero just when one bit was set: 4 & 3 is 0, so 4 passes,
    // while 6 & 5 is 4, so 6 is refused. Zero, meaning no possible type, needs its own test.
    if (types == 0 || (types & (types - 1)) != 0)
        argument.RaiseSyntaxError("42T31", "No appropriate type could be derived for aggregate function");
    return types;
}

int32_t SQLVTGroup::DeriveSetFunctionTypes(const SQLVTGroupSpec& spec) {
    // A repeated specification gets its first number back. If SUM(x) is column 0 and COUNT(*)
    // column 1, another COUNT(*) answers 1 and adds nothing.
    for (size_t index = 0; index < specs.size(); ++index)
        if (SameSpec(specs[index], spec)) return static_cast<int32_t>(index);
    SQLVTGroupSpec entry = spec;
    std::unique_ptr<ColumnDescriptor> descriptor;
    switch (spec.kind) {
        case SQLVTGroupSpec::kGroupingColumn: {
            const ColumnDescriptor& column = *child->GetColumnDescriptor(spec.column);
            entry.language = LanguageOf(column);
            // Grouping picks one language of the column, so its output is a plain string and needs
            // a descriptor of its own. For other types the descriptor stays null.
            if (entry.language != nullptr) {
                descriptor = std::make_unique<ColumnDescriptor>(
                    column.name, QUARL_STRING, column.length, column.multibyte, column.length_kind, column.nullable, 1);
            }
            break;
        }
        case SQLVTGroupSpec::kSetFunction: {
            uint32_t type = SingleArgumentType(*spec.argument);
            check_set_function_type(*spec.argument, spec.set_function, type);
            if (type == QUARL_ML_STRING) {
                statement_data->language_used = 1;
                auto language = std::make_unique<SQLVTSCParameterRef>(&statement_data->GetLanguageParameter());
                // The argument is wrapped so that it yields the text of one language. The wrapper
                // gets a clone, which leaves the caller's expression as it was, and the line
                // number is copied for later error messages.
                entry.argument = std::make_shared<SQLVTSCMLOneLang>(std::move(language), spec.argument->Clone());
                entry.argument->lineNumber = spec.argument->lineNumber;
            }
            // The type is still the one derived before wrapping; the descriptor function itself
            // turns a multi-language type into a plain string for MIN and MAX.
            descriptor = set_function_descriptor(spec.set_function, type);
            break;
        }
        default: descriptor = set_function_descriptor(SQLRSGroupSpec::kCount, QUARL_INTEGER);
    }
    // Both vectors grow together, once all checks have passed, which keeps a column number valid
    // for either.
    specs.push_back(std::move(entry));
    descriptors.push_back(std::move(descriptor));
    return static_cast<int32_t>(specs.size()) - 1;
}

void SQLVTGroup::CheckTypes() {
    for (SQLVTGroupSpec& spec : specs) {
        if (spec.kind != SQLVTGroupSpec::kSetFunction) continue;
        uint32_t type = SingleArgumentType(*spec.argument);
        // The argument is held by a shared pointer, so the cast is put on a clone and other
        // holders keep the uncast expression.
        SQLVTSCValueExprPtr cast = spec.argument->Clone();
        cast->lineNumber = spec.argument->lineNumber;
        sql_cast(cast, type, 1);
        spec.argument = std::shared_ptr<SQLVTSCValueExpr>(std::move(cast));
    }
    child->CheckTypes();
}

void SQLVTGroup::CheckArrayUse() {
    child->CheckArrayUse();
    for (SQLVTGroupSpec& spec : specs) {
        if (spec.kind != SQLVTGroupSpec::kSetFunction) continue;
        spec.argument->CheckArrayUse();
        // A depth of 1 is a single value and passes; 2 or more is an array.
        if (spec.argument->GetDepth() > 1)
            throw SQLException("42I51", 302, "Aggregate function applied to array column");
    }
}

std::unique_ptr<SQLRowSource> SQLVTGroup::DoCreateRS(const SQLVTCreateRSContext& context) const {
    SQLRSGroupColList columns;
    for (const SQLVTGroupColumn& entry : group_columns)
        columns.push_back({entry.column, language_number(entry.language)});
    SQLRSGroupSpecList list;
    for (const SQLVTGroupSpec& spec : specs) {
        SQLRSGroupSpec made;
        // Kind and set function cross over by number, so the enumerators of the plan and the row
        // source must keep equal values.
        made.kind = static_cast<SQLRSGroupSpec::Kind>(spec.kind);
        if (spec.kind == SQLVTGroupSpec::kGroupingColumn) {
            made.columnId = spec.column;
            made.language = language_number(spec.language);
        } else if (spec.kind == SQLVTGroupSpec::kSetFunction) {
            made.setFunction = static_cast<SQLRSGroupSpec::SetFunction>(spec.set_function);
            made.expression = SQLRSSCValueExprRefPtr(spec.argument->CreateRS(context));
        }
        list.push_back(std::move(made));
    }
    // The row source always gets something to compute. GetNumCols still answers 0 in this case,
    // because the entry is added to the local list and not to specs.
    if (list.empty()) list.push_back({.kind = SQLRSGroupSpec::kCountStar});
    std::unique_ptr<SQLRowSource> input = child->CreateRSWithHints(context);
    return std::make_unique<SQLRSGroup>(std::move(input), std::move(columns), std::move(list));
}

void SQLVTGroup::Dump() const {
    // Indexed by the set function's number, so the words must follow the order of the enumerators
    // from kMin to kCount. A number outside that range prints as a question mark.
    static constexpr const char* kWords[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTGroup(" << sql_endl << sql_indent;
    // Before mapping the names are printed, afterwards the column numbers; mapping drops the name
    // list, so the two sections do not appear together.
    if (group_by_list != nullptr) {
        if (tracing) log << "GroupColumns:" << sql_endl << sql_indent;
        for (const std::unique_ptr<SQLVTSCIdentifier>& item : *group_by_list) {
            item->Dump();
            if (tracing) log << sql_endl;
        }
        if (tracing) log << sql_unindent;
    }
    if (group_columns_mapped) {
        if (tracing) log << "GroupColumns:" << sql_endl << sql_indent;
        for (size_t index = 0; index < group_columns.size(); ++index) {
            if (tracing && index > 0) log << ",";
            if (tracing) log << static_cast<uint32_t>(group_columns[index].column);
            if (group_columns[index].language == nullptr) continue;
            if (tracing) log << " (language: ";
            group_columns[index].language->Print();
            if (tracing) log << ")";
        }
        if (tracing) log << sql_endl << sql_unindent;
    }
    if (tracing) log << "GroupSpec:" << sql_endl << sql_indent;
    for (const SQLVTGroupSpec& spec : specs) {
        if (tracing) log << "GroupSpec(";
        if (spec.kind == SQLVTGroupSpec::kGroupingColumn) {
            if (tracing) log << static_cast<uint32_t>(spec.column);
            if (spec.language != nullptr) {
                if (tracing) log << ", language: ";
                spec.language->Print();
            }
        } else if (spec.kind == SQLVTGroupSpec::kSetFunction) {
            bool known = spec.set_function >= 0 && spec.set_function <= SQLRSGroupSpec::kCount;
            if (tracing) log << (known ? kWords[spec.set_function] : "?(");
            spec.argument->Dump();
            if (tracing) log << ")";
        } else if (tracing) {
            log << "COUNT(*)";
        }
        if (tracing) log << ")" << sql_endl;
    }
    if (tracing) log << sql_unindent << "Child:" << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
