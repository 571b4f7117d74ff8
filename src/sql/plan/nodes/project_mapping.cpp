// The projection's name mapping: the select list as written becomes one item per output column, checked against
// the scopes of the FROM clause, and the FROM clause's scope level gives way to a level over the output columns.
#include <optional>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/nodes/clear_unref.h"
#include "sql/plan/nodes/project.h"
#include "sql/plan/nodes/table_columns.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

namespace {

constexpr const char* kRcdUtc = "rcd_utc";

}  // namespace

/// The state of one mapping: the own flags, the output columns and the ClearUnref keys met, and the names of the
/// select item at hand.
struct SQLVTProject::Mapping {
    SQLVTProject& project;
    SQLVTScopeStack& scopes;
    SQLVTreeData& data;
    uint32_t flags;
    const SQLWhereUsedHook* hook;
    std::vector<SQLVTColumnInfo> columns;
    std::vector<SQLVTClearUnrefKeyRef> keys;
    std::optional<std::string> output_name;
    std::optional<std::string> result_name;

    bool TopLevel() const { return (flags & kMapTopLevel) != 0; }

    void RecordResult(std::optional<std::string> name, int32_t derived) {
        if (TopLevel()) data.AddNamedItem(std::move(name), derived);
    }

    void Report(const std::string& table, const std::string& column) const {
        sql_report_where_used(hook, table + "." + column, kWhereUsedColumn);
    }

    /// One source column as an output column; answers its descriptor.
    const ColumnDescriptor& AddColumn(int32_t nesting, int32_t position, const ColumnDescriptor& source,
                                      std::optional<std::string> name) {
        bool converted = source.type == QUARL_ML_STRING && (flags & kMapMLStringAsIs) == 0;
        if (source.type == QUARL_BLOB && (flags & kMapBlobAllowed) == 0)
            throw SQLExSyntaxError("42I94", "Unsupported use of BLOB column '" + source.name + "'", 0);
        bool expression = converted || nesting < 0;
        std::unique_ptr<ColumnDescriptor> own;
        if (name.has_value() || expression) {
            own = std::make_unique<ColumnDescriptor>(source);
            if (converted) {
                own->type = QUARL_STRING;
                own->depth = 1;
            }
            if (name.has_value()) own->name = std::move(*name);
        }
        const ColumnDescriptor* answer = own != nullptr ? own.get() : &source;
        if (expression) {
            SQLVTSCValueExprPtr reference = std::make_unique<SQLVTSCColumnRef>(nesting, position, source);
            if (converted) reference = sql_select_statement_language(std::move(reference), data);
            project.AddItem({.kind = SQLVTProjectItem::kExpression, .expression = std::move(reference)},
                            std::move(own));
        } else {
            project.AddItem({.kind = SQLVTProjectItem::kChildColumn, .column = position}, std::move(own));
        }
        return *answer;
    }

    /// A ClearUnref key that the select list reaches goes to the slot of its number.
    void KeepKey(const SQLVTClearUnrefKeyRef& key, int32_t null_kind) {
        if (null_kind != SQLVTClearUnref::kClearOrUnreferenced || key == nullptr) return;
        auto slot = static_cast<size_t>(key->GetNumber());
        if (slot >= keys.size()) keys.resize(slot + 1);
        keys[slot] = key;
    }

    /// Every column that a kept key's operand reads: an output column already, or a hidden one appended for it;
    /// the operand's references are renumbered to the output columns.
    void AddClearUnrefColumns(std::vector<int32_t>& positions) {
        for (const SQLVTClearUnrefKeyRef& key : keys) {
            if (key == nullptr) continue;
            SQLVTSCRowValueConstr& operand = key->GetOperand();
            if (!operand.FirstElement() || !operand.CurrentElement()->IsColumnRef()) continue;
            do {
                SQLVTSCColumnRef* reference = operand.CurrentElement()->AsColumnRef();
                if (reference == nullptr) continue;
                int32_t column = reference->GetColumnId();
                int32_t& output = positions.at(static_cast<size_t>(column));
                if (output == -1)
                    output =
                        project.AddItem({.kind = SQLVTProjectItem::kChildColumn, .column = column}, nullptr, false) - 1;
                reference->MapColumnIds(reference->GetLevel(), {{column, column, output - column}});
            } while (operand.NextElement());
        }
    }

    /// The result name of an array element selected with a constant index: "table.column(index)".
    std::optional<std::string> ArrayElementName(SQLVTSCValueExpr& expression) const {
        SQLVTSCSubstrOrIndexing* indexing = expression.AsSubstrOrIndexing();
        if (indexing == nullptr) return std::nullopt;
        const auto* identifier = dynamic_cast<const SQLVTSCIdentifier*>(&indexing->GetOperand());
        const auto* index = dynamic_cast<const SQLVTSCIntegerConst*>(&indexing->GetArgument());
        if (identifier == nullptr || index == nullptr) return std::nullopt;
        SQLVTColumnRefInfo info;
        if (!scopes.ResolveColumn(identifier->GetLookupName(), info, false)) return std::nullopt;
        if (info.kind == SQLVTColumnRefInfo::kCombined || info.descriptor->depth <= 1) return std::nullopt;
        return info.source_table_name + "." + info.descriptor->name + "(" + std::to_string(index->GetValue()) + ")";
    }

    void MapColumnItem(const SQLVTIdentifierName& name) {
        SQLVTColumnRefInfo info;
        if (!scopes.ResolveColumn(name, info, false))
            throw SQLExSyntaxError("42I03", "Unknown column '" + name.text + "'", name.line);
        if (info.kind == SQLVTColumnRefInfo::kCombined) {
            if ((output_name || result_name) && info.children.size() > 1)
                throw SQLExSyntaxError(
                    "42I52", "Result parameter defined on multi part combined column '" + name.text + "'", name.line);
            Report(info.source_table_name, info.combined_name);
            bool first = true;
            for (int32_t part : info.children) {
                const ColumnDescriptor& source = *scopes.GetColumnDescriptor(info.levels_out, part);
                std::optional<std::string> part_name = first ? std::move(output_name) : std::nullopt;
                bool named = part_name.has_value();
                first = false;
                const ColumnDescriptor& added = AddColumn(info.levels_out, part, source, std::move(part_name));
                AppendInfo(info, named, info.levels_out < 0 ? -1 : part, added, added.name);
                RecordPart(info, added.name);
            }
            output_name.reset();
            KeepKey(info.null_reference, info.null_kind);
            return;
        }
        const ColumnDescriptor& source = *info.descriptor;
        bool named = output_name.has_value();
        const ColumnDescriptor* added = nullptr;
        if (info.in_base_table != 0 && source.name == kRcdUtc && info.source_table != nullptr &&
            !sql_table_has_utc_column(*info.source_table)) {
            if ((flags & kMapRcdUtcNull) == 0)
                throw SQLExSyntaxError("42I03", "Unknown column '" + name.text + "'", name.line);
            added = &AddColumn(info.levels_out, info.column, source, std::move(output_name));
        } else if (!info.compnr_tables.empty()) {
            auto copy = std::make_unique<ColumnDescriptor>(source);
            if (output_name) copy->name = std::move(*output_name);
            added = copy.get();
            project.AddItem(
                {.kind = SQLVTProjectItem::kExpression,
                 .expression = std::make_unique<SQLVTSCCompnrColumnRef>(0, info.column, source, info.compnr_tables)},
                std::move(copy));
        } else {
            added = &AddColumn(info.levels_out, info.column, source, std::move(output_name));
        }
        output_name.reset();
        AppendInfo(info, named, info.levels_out < 0 ? -1 : info.column, *added, source.name);
        RecordPart(info, source.name);
        KeepKey(info.null_reference, info.null_kind);
    }

    /// `column` is the source column's name: a part takes the name its descriptor was given, a simple column keeps
    /// its own under an alias, so that what reads the table's column through an enclosing query still finds it.
    void AppendInfo(const SQLVTColumnRefInfo& info, bool named, int32_t position, const ColumnDescriptor& added,
                    const std::string& column) {
        columns.push_back({.correlation_name = named ? std::string() : info.correlation_name,
                           .descriptor = added,
                           .inner_column = position,
                           .compnr_tables = info.compnr_tables,
                           .source_table = info.source_table,
                           .source_table_name = info.source_table_name,
                           .source_column = column,
                           .null_kind = info.null_kind,
                           .null_reference = info.null_reference});
    }

    void RecordPart(const SQLVTColumnRefInfo& info, const std::string& column) {
        if (result_name)
            RecordResult(std::move(result_name), 0);
        else if (info.source_table != nullptr)
            RecordResult(info.source_table_name + "." + column, 1);
        else
            RecordResult(std::nullopt, 1);
        result_name.reset();
        if (info.source_table != nullptr) Report(info.source_table_name, column);
    }

    void StarOverColumns(const SQLVTSelectItem& item) {
        SQLVTScopeLevel& top = scopes.Top();
        bool any = false;
        for (int32_t column = 0; column < top.GetNumCols(); ++column) {
            SQLVTColumnRefInfo info;
            top.GetColumnInfoByPos(column, info);
            if (item.GetKind() == SQLVTSelectItem::kTableColumns &&
                info.correlation_name != item.GetIdentifier()->qualifier)
                continue;
            any = true;
            const ColumnDescriptor& added = AddColumn(0, column, *top.GetColumnDescriptor(column), std::nullopt);
            columns.push_back({.correlation_name = info.correlation_name,
                               .descriptor = added,
                               .inner_column = column,
                               .compnr_tables = info.compnr_tables,
                               .source_table = info.source_table,
                               .source_table_name = info.source_table_name,
                               .source_column = info.source_column,
                               .null_kind = info.null_kind,
                               .null_reference = info.null_reference});
            RecordResult(std::nullopt, 1);
        }
        if (item.GetKind() == SQLVTSelectItem::kTableColumns && !any) UnknownTable(*item.GetIdentifier());
    }

    [[noreturn]] static void UnknownTable(const SQLVTIdentifierName& name) {
        throw SQLExSyntaxError("42I04", "Unknown table '" + name.qualifier + "'", name.line);
    }

    void Star(const SQLVTSelectItem& item) {
        if (scopes.TopCheck()) {
            StarOverColumns(item);
            return;
        }
        if (item.GetKind() == SQLVTSelectItem::kAllColumns) {
            for (int32_t table = 0; table < scopes.GetNumTables(); ++table) {
                SQLVTTableInfo entry;
                scopes.GetTableInfoByPos(table, entry);
                AddEntry(entry, item.lineNumber);
            }
            return;
        }
        SQLVTTableInfo entry;
        if (!scopes.FindTable(item.GetIdentifier()->qualifier, entry) || entry.levels_out != 0)
            UnknownTable(*item.GetIdentifier());
        AddEntry(entry, item.lineNumber);
    }

    void AddEntry(SQLVTTableInfo& entry, int32_t line) {
        if (entry.grouped != 0) ResolveTableColumns(entry, line);
        if (entry.table != nullptr)
            AddTableColumns(entry, TopLevel());
        else
            AddScopeColumns(entry);
        KeepKey(entry.null_reference, entry.null_kind);
    }

    bool SkipsUtc(const SQLVTTable& table, const ColumnDescriptor& column) const {
        return column.name == kRcdUtc && !sql_table_has_utc_column(table) && (flags & kMapRcdUtcNull) == 0;
    }

    void AddTableColumns(const SQLVTTableInfo& entry, bool record) {
        SQLVTTable& table = *entry.table;
        SQLVTNode& node = sql_table_node(table);
        int32_t taken = 0;
        for (int32_t column = 0; column < node.GetNumCols(); ++column) {
            const ColumnDescriptor& source = *node.GetColumnDescriptor(column);
            int32_t position = entry.first_column + taken;
            if (SkipsUtc(table, source)) {
                if (entry.grouped == 0) ++taken;
                continue;
            }
            ++taken;
            const ColumnDescriptor* added = &source;
            std::vector<SQLVTTable*> compnr_tables;
            if (sql_table_is_compnr_column(table, column)) {
                compnr_tables.push_back(&table);
                project.AddItem(
                    {.kind = SQLVTProjectItem::kExpression,
                     .expression = std::make_unique<SQLVTSCCompnrColumnRef>(0, position, source, compnr_tables)},
                    std::make_unique<ColumnDescriptor>(source));
            } else {
                added = &AddColumn(0, position, source, std::nullopt);
            }
            columns.push_back({.correlation_name = sql_table_correlation_name(table),
                               .descriptor = *added,
                               .inner_column = position,
                               .compnr_tables = compnr_tables,
                               .source_table = &table,
                               .source_table_name = sql_table_name(table),
                               .source_column = added->name,
                               .null_kind = entry.null_kind,
                               .null_reference = entry.null_reference});
            if (record) {
                std::string derived = sql_table_name(table) + "." + added->name;
                sql_report_where_used(hook, derived, kWhereUsedColumn);
                RecordResult(std::move(derived), 1);
            }
        }
        uint32_t id = sql_table_id(table);
        if (record && !data.HasTableEntries(static_cast<int32_t>(id)))
            data.AddSelectStarTable(static_cast<int32_t>(id), sql_table_name(table), node.IsForUpdate() ? 1 : 0);
    }

    void AddScopeColumns(const SQLVTTableInfo& entry) {
        SQLVTScopeLevel& level = *entry.derived_level;
        for (int32_t column = 0; column < level.GetNumCols(); ++column) {
            SQLVTColumnRefInfo info;
            level.GetColumnInfoByPos(column, info);
            int32_t position = entry.first_column + column;
            const ColumnDescriptor& added = AddColumn(0, position, *info.descriptor, std::nullopt);
            columns.push_back({.correlation_name = info.correlation_name,
                               .descriptor = added,
                               .inner_column = position,
                               .source_table = info.source_table,
                               .source_table_name = info.source_table_name,
                               .source_column = info.source_column,
                               .null_kind = entry.null_kind,
                               .null_reference = entry.null_reference});
            RecordResult(std::nullopt, 1);
        }
    }

    void ResolveTableColumns(const SQLVTTableInfo& entry, int32_t line) {
        auto resolve = [&](const std::string& correlation, const std::string& column) {
            SQLVTIdentifierName name{
                .text = correlation + "." + column, .qualifier = correlation, .column = column, .line = line};
            SQLVTColumnRefInfo ignored;
            scopes.ResolveColumn(name, ignored, false);
        };
        if (entry.table != nullptr) {
            SQLVTNode& node = sql_table_node(*entry.table);
            for (int32_t column = 0; column < node.GetNumCols(); ++column) {
                const ColumnDescriptor& source = *node.GetColumnDescriptor(column);
                if (!SkipsUtc(*entry.table, source)) resolve(sql_table_correlation_name(*entry.table), source.name);
            }
            return;
        }
        SQLVTScopeLevel& level = *entry.derived_level;
        for (int32_t column = 0; column < level.GetNumCols(); ++column) {
            SQLVTColumnRefInfo info;
            level.GetColumnInfoByPos(column, info);
            resolve(info.correlation_name, info.descriptor->name);
        }
    }

    void Expression(SQLVTSelectItem& item) {
        SQLVTSCValueExprPtr expression = std::move(item.GetExpression());
        if (!result_name && (flags & kMapIndexedNames) != 0) result_name = ArrayElementName(*expression);
        if (!output_name && (flags & kMapIdentifierNames) != 0 && expression->IsIdentifier())
            output_name = expression->AsIdentifier()->GetText();
        sql_resolve_names(expression, scopes, data, flags & ~static_cast<uint32_t>(kMapTopLevel), hook, 0);
        SQLVTTypeFlags types = expression->GetTypeFlags();
        if (types.Contains(QUARL_INTEGER | QUARL_REAL))
            types = SQLVTTypeFlags(types.Get() & ~SQLVTTypeFlags::kDateTimes);
        uint32_t type = types.Get();
        if (type == 0 || (type & (type - 1)) != 0)
            expression->RaiseSyntaxError("42T26", "Value expression in SELECT clause has ambiguous type");
        auto descriptor =
            std::make_unique<ColumnDescriptor>(output_name.value_or(std::string()), static_cast<int32_t>(type), -1,
                                               false, kLengthFixed, kColumnMaybeNullable, 1);
        output_name.reset();
        ColumnDescriptor copy = *descriptor;
        project.AddItem({.kind = SQLVTProjectItem::kExpression, .expression = std::move(expression)},
                        std::move(descriptor));
        if (result_name)
            RecordResult(std::move(result_name), 0);
        else
            RecordResult(std::nullopt, 1);
        result_name.reset();
        columns.push_back({.descriptor = std::move(copy)});
    }

    void ExpandForUpdateTables() {
        for (int32_t table = 0; table < scopes.GetNumTables(); ++table) {
            SQLVTTableInfo entry;
            scopes.GetTableInfoByPos(table, entry);
            if (entry.table == nullptr || !sql_table_node(*entry.table).IsForUpdate()) continue;
            if (data.HasTableEntries(static_cast<int32_t>(sql_table_id(*entry.table)))) continue;
            AddTableColumns(entry, true);
        }
    }
};

SQLVTNodePtr SQLVTProject::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                               uint32_t flags, const SQLWhereUsedHook* hook) {
    sql_map_names(child, scopes, data, flags & ~static_cast<uint32_t>(kMapTopLevel), hook);
    uint32_t own = flags;
    if (distinct == 1) own &= ~static_cast<uint32_t>(kMapMLStringAsIs | kMapBlobAllowed);
    Mapping mapping{*this, scopes, data, own, hook, {}, {}, {}, {}};
    if (mapping.TopLevel()) {
        data.NewNameArray();
        data.NewSelectStarTableList();
    }
    for (std::unique_ptr<SQLVTSelectItem>& item : select_list->GetItems()) {
        mapping.output_name.reset();
        mapping.result_name.reset();
        if (item->GetTarget()) {
            if (!mapping.TopLevel())
                throw SQLExSyntaxError("42I73", "Unexpected select target '" + item->GetTarget()->text + "'",
                                       item->GetTarget()->line);
            mapping.result_name = item->ReleaseFirstText();
        }
        if (item->GetAlias()) {
            mapping.output_name = item->ReleaseSecondText();
            if (mapping.TopLevel() && !mapping.result_name) mapping.result_name = mapping.output_name;
        }
        switch (item->GetKind()) {
            case SQLVTSelectItem::kAllColumns:
            case SQLVTSelectItem::kTableColumns: mapping.Star(*item); break;
            case SQLVTSelectItem::kColumn: mapping.MapColumnItem(*item->GetIdentifier()); break;
            case SQLVTSelectItem::kExpression: mapping.Expression(*item); break;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected select item type: %d", item->GetKind());
        }
    }
    if (mapping.TopLevel()) mapping.ExpandForUpdateTables();
    SQLVTScopeLevelPtr from = scopes.Pop();
    std::vector<int32_t> positions(static_cast<size_t>(from->GetNumCols()), -1);
    for (size_t output = 0; output < mapping.columns.size(); ++output) {
        int32_t position = mapping.columns[output].inner_column;
        if (position >= 0 && static_cast<size_t>(position) < positions.size())
            positions[static_cast<size_t>(position)] = static_cast<int32_t>(output);
    }
    mapping.AddClearUnrefColumns(positions);
    scopes.Push(
        std::make_unique<SQLVTColumnScopeLevel>(std::move(mapping.columns), std::move(from), std::move(positions)));
    sql_simplify(child);
    select_list.reset();
    return self;
}

}  // namespace tarv
