/*
 * Turns the items of an ORDER BY clause into sort keys on the child's output columns and builds
 * the sort operator from them. Name mapping runs the child first, resolves each item against the
 * scope the child leaves on top, and swaps the written items for keys. CheckArrayUse and
 * DoCreateRS read those keys, so they need mapping to have succeeded. With a RETRY clause, mapping
 * also has the child build a filter and hands it to the tree data together with the retry keys.
 */
#include "sql/plan/nodes/sort.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

SQLVTSortSpec::SQLVTSortSpec(SQLVTIdentifierName column, int32_t direction)
    : column(std::move(column)), direction(direction) {
    lineNumber = this->column->line;
}

SQLVTSortSpec::SQLVTSortSpec(int32_t number, int32_t direction, SQLParameter* language)
    : number(number), language(language), direction(direction) {}

// The language is read at this call, not at mapping, so a new execution tree sorts by the value
// the parameter holds then; -1 marks a key without a language.
SQLSortSpec SQLVTSortSpec::GetKey() const {
    return {.column = number, .language = language != nullptr ? language->GetInteger() : -1, .order = direction};
}

void SQLVTSortSpec::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SortSpec(";
    if (column) {
        log << column->text;
    } else {
        log << number;
        if (language != nullptr) {
            log << ", language: ";
            language->Print();
        }
    }
    log << (direction != 0 ? ", DESCENDING)" : ", ASCENDING)");
}

struct SQLVTSort::Resolution {
    SQLVTreeData& data;
    SQLRetrySpecList* retry_keys;  // the keys being built, or null
    // Kept apart from the node until the last item has resolved.
    std::vector<SQLVTSortSpec> keys;
};

SQLVTSort::SQLVTSort(SQLVTNodePtr child, std::unique_ptr<SQLVTSortSpecList> specs)
    : child(std::move(child)), sort_specs(std::move(specs)) {}

SQLVTSort::~SQLVTSort() = default;

SQLVTNode* SQLVTSort::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSort::BuildRetryFilter() called");
}

// Adds one position to the sort keys and, when a retry list is being built, to that list too, so
// both keep the same order and length. A multi-language column also marks the statement as using
// its language parameter, which stays the tree data's.
void SQLVTSort::AddKey(Resolution& resolution, int32_t position, const ColumnDescriptor& descriptor,
                       int32_t direction) {
    SQLParameter* language = nullptr;
    if (descriptor.type == QUARL_ML_STRING) {
        resolution.data.language_used = 1;
        language = &resolution.data.GetLanguageParameter();
    }
    resolution.keys.emplace_back(position, direction, language);
    if (resolution.retry_keys != nullptr) resolution.retry_keys->Append(position, direction);
}

SQLVTNodePtr SQLVTSort::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                            uint32_t flags, const SQLWhereUsedHook* hook) {
    sql_map_names(child, scopes, data, flags, hook);
    int32_t retry_kind = sort_specs->GetRetryKind();
    std::unique_ptr<SQLRetrySpecList> new_retry_keys;
    if (retry_kind != 0) {
        if (child->IsGroupByQuery()) throw SQLExSyntaxError("42I83", "RETRY clause not allowed in grouped query", 0);
        // Retry keys already in the tree data are reused: the list stays null here, and AddKey
        // then leaves the retry side alone.
        if (data.GetRetrySpecs() == nullptr) new_retry_keys = std::make_unique<SQLRetrySpecList>();
    }
    Resolution resolution{data, new_retry_keys.get(), {}};
    for (const std::unique_ptr<SQLVTSortSpec>& spec : sort_specs->GetSpecs()) {
        int32_t direction = spec->GetDirection();
        if (!spec->GetColumn()) {
            // Written numbers start at 1, positions at 0: with three columns, 1 to 3 give 0 to 2,
            // while 0 gives -1 and 4 gives 3, both refused. In the message a written -1 reads
            // 4294967295 because of the unsigned cast.
            int32_t position = spec->GetNumber() - 1;
            if (position < 0 || position >= scopes.GetNumCols())
                spec->RaiseSyntaxError("42I22", "The ORDER BY number " +
                                                    std::to_string(static_cast<uint32_t>(spec->GetNumber())) +
                                                    " is an invalid number. It must be between 1 and " +
                                                    std::to_string(static_cast<uint32_t>(child->GetNumCols())));
            const ColumnDescriptor& descriptor = *scopes.Top().GetColumnDescriptor(position);
            if (descriptor.type == QUARL_BLOB)
                RaiseSyntaxError("42I94", "Unsupported use of BLOB column '" + descriptor.name + "'");
            AddKey(resolution, position, descriptor, direction);
            continue;
        }
        const SQLVTIdentifierName& name = *spec->GetColumn();
        SQLVTColumnRefInfo info;
        if (!scopes.ResolveColumn(name, info, false))
            throw SQLExSyntaxError("42I23", "ORDER BY column '" + name.text + "' is not in SELECT clause", name.line);
        if (info.kind == SQLVTColumnRefInfo::kCombined) {
            // A combined column sorts by its children in their listed order and in one direction:
            // children 2 and 5 under a descending item give two descending keys.
            for (int32_t position : info.children)
                AddKey(resolution, position, *scopes.Top().GetColumnDescriptor(position), direction);
            sql_report_where_used(hook, info.source_table_name + "." + info.combined_name, kWhereUsedColumn);
            continue;
        }
        if (info.descriptor->type == QUARL_BLOB)
            RaiseSyntaxError("42I94", "Unsupported use of BLOB column '" + info.descriptor->name + "'");
        AddKey(resolution, info.column, *info.descriptor, direction);
    }
    // A throw in the loop above leaves the node without keys; from here on the catch block below
    // has to take them back.
    sort_keys = std::move(resolution.keys);
    if (retry_kind != 0) {
        if (new_retry_keys != nullptr) {
            // New keys get their parameter and value store before the filter is built from them.
            for (SQLRetrySpec& key : *new_retry_keys) {
                key.parameter = std::make_unique<SQLParameter>();
                key.saved = std::make_unique<SQLValueStore>();
            }
        }
        SQLRetrySpecList& keys = new_retry_keys != nullptr ? *new_retry_keys : *data.GetRetrySpecs();
        try {
            SQLVTNode* filter = child->BuildRetryFilter(data, retry_kind, keys);
            // Either way the tree data ends up owning the list: a new one is moved in, a present
            // one is released and set again with the new filter.
            data.SetRetryData(filter, new_retry_keys != nullptr ? std::move(new_retry_keys) : data.ReleaseRetrySpecs(),
                              retry_kind);
        } catch (...) {
            sort_keys.reset();
            throw;
        }
    }
    // Dropping the written items is the last step, so a failure before it keeps them. Mapping
    // reads them, so it must not run again after success.
    sort_specs.reset();
    return self;
}

void SQLVTSort::CheckArrayUse() {
    child->CheckArrayUse();
    for (const SQLVTSortSpec& key : *sort_keys) {
        const ColumnDescriptor& descriptor = *child->GetColumnDescriptor(key.GetNumber());
        // A depth of 1 passes and 2 is refused, but a multi-language string passes whatever its
        // depth.
        if (descriptor.type != QUARL_ML_STRING && descriptor.depth > 1)
            throw SQLException("42I47", 302, "Order by on array column not allowed");
    }
}

std::unique_ptr<SQLRowSource> SQLVTSort::DoCreateRS(const SQLVTCreateRSContext& context) const {
    SQLSortSpecList keys;
    for (const SQLVTSortSpec& key : *sort_keys) keys.push_back(key.GetKey());
    return std::make_unique<SQLRSSort>(child->CreateRSWithHints(context), std::move(keys), 1);
}

void SQLVTSort::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    auto dump_specs = [&](auto&& each) {
        log << "SortSpecs:" << sql_indent << sql_endl;
        each();
        log << sql_unindent;
    };
    if (tracing) {
        log << "VTSort(" << sql_endl << sql_indent;
        if (sort_specs)
            dump_specs([&] {
                for (const std::unique_ptr<SQLVTSortSpec>& spec : sort_specs->GetSpecs()) {
                    spec->Dump();
                    log << sql_endl;
                }
            });
        if (sort_keys)
            dump_specs([&] {
                for (const SQLVTSortSpec& key : *sort_keys) {
                    key.Dump();
                    log << sql_endl;
                }
            });
        log << "Child:" << sql_endl << sql_indent;
    }
    child->Dump();
    // Closes two indents, one opened after "VTSort(" and one after "Child:"; dump_specs closes its
    // own.
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
