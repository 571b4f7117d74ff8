#include "sql/native/subquery.h"

#include <cstdio>

#include "sql/native/column_refs.h"

namespace tarv {
namespace {

constexpr int32_t kUtfTextStore = 2;

ColumnDescriptor part_descriptor(ColumnDescriptor descriptor, const SQLNatDBSColumn& entry) {
    descriptor.name = entry.db_name;
    descriptor.depth = 1;
    return descriptor;
}

/// The parts of a split text column concatenated in order, each cast to its fixed length where the database asks.
SQLRSNatValueExprPtr split_text(const SQLRSNatAlias* alias, const SQLNatTableSource& schema,
                                const SQLNatDBSColumn* entries, const ColumnDescriptor& descriptor) {
    const bool cast = entries->type == kNatEntryFixedChar && schema.CastFixedCharColumns();
    const char* national = schema.TextStoreMode() == kUtfTextStore ? "N" : "";
    SQLRSNatValueExprPtr joined;
    const int32_t parts = sql_nat_chain_length(entries);
    for (int32_t k = 0; k < parts; ++k) {
        const SQLNatDBSColumn& entry = entries[k];
        SQLRSNatValueExprPtr part =
            std::make_shared<SQLRSNatColRef>(alias, entry.db_name, part_descriptor(descriptor, entry));
        if (cast) {
            char pattern[64];
            std::snprintf(pattern, sizeof pattern, "CAST(%%1 AS %sCHAR(%d))", national, entry.length);
            part = std::make_shared<SQLRSNatPTFFFunc>(pattern, SQLRSNatValueExprList{std::move(part)});
        }
        joined = joined ? std::make_shared<SQLRSNatBinaryExpr>(std::move(joined), std::move(part), kNatConcat)
                        : std::move(part);
    }
    return joined;
}

}  // namespace

SQLRSNatValueExprPtr SQLRSNatSubquery::MakeColumnExpression(const SQLRSNatTableName& table,
                                                            const SQLNatTableSource& schema,
                                                            const SQLNatDBSColumn& entry,
                                                            ColumnDescriptor descriptor) const {
    const SQLRSNatAlias* alias = &table.GetAlias();
    if (descriptor.depth <= 1) {
        descriptor.depth = 1;
        if (entry.has(kNatColCompressed)) {
            return std::make_shared<SQLRSNatSplitOrCompressedColRef>(alias, &entry, std::move(descriptor));
        }
        if (!entry.has(kNatColSplit)) return std::make_shared<SQLRSNatColRef>(alias, entry.db_name, descriptor);
        if (entry.type == kNatEntryFixedChar || entry.type == kNatEntryVarChar) {
            return split_text(alias, schema, &entry, descriptor);
        }
        return std::make_shared<SQLRSNatSplitOrCompressedColRef>(alias, &entry, std::move(descriptor));
    }
    if (entry.has(kNatColMlf)) {
        return std::make_shared<SQLRSNatMLFColRef>(alias, table.GetLanguageMaskAddress(), &entry,
                                                   std::move(descriptor));
    }
    if (entry.has(kNatColSplit | kNatColPacked)) {
        return std::make_shared<SQLRSNatSplitOrCompressedColRef>(alias, &entry, std::move(descriptor));
    }
    return std::make_shared<SQLRSNatArrayColRef>(alias, &entry, std::move(descriptor));
}

SQLRSNatSubquery::SQLRSNatSubquery(std::string name, SQLNatTableSourcePtr schema) {
    auto table = std::make_shared<SQLRSNatTableName>();
    table->SetName(std::move(name));
    table->SetSchema(schema);
    table->SetTextTable(schema->GetTextTable());
    from_.push_back(table);
    for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
        ColumnDescriptor descriptor = schema->GetColumnDescriptor(i);
        descriptor.nullable = 1;
        descriptors_.push_back(descriptor);
        auto item = std::make_shared<SQLRSNatValueExprAlias>();
        item->SetExpression(MakeColumnExpression(*table, *schema, *schema->GetDBSBaseColumn(i), descriptor));
        selectList_.push_back(std::move(item));
    }
    if (!schema->HasOwnTimeStamp() && !selectList_.empty()) {
        selectList_.back()->SetExpression(schema->CreateTimestampConst());
    }
}

SQLRSNatSubquery::SQLRSNatSubquery(const SQLRSNatSubquery& other)
    : selectList_(other.selectList_), descriptors_(other.descriptors_), from_(other.from_) {}

std::unique_ptr<SQLRSNatSubquery> SQLRSNatSubquery::CopyWhole() const {
    auto copy = std::make_unique<SQLRSNatSubquery>(*this);
    SQLNatItemCopies items;
    for (SQLRSNatValueExprAliasPtr& item : copy->selectList_) item = sql_nat_item_copy(item, items);
    if (query_) copy->SetQuery(query_->Copy(items));
    copy->orderBy_ = orderBy_;
    return copy;
}

void SQLRSNatSubquery::SetQuery(SQLRSNatQueryPtr query) {
    query_ = std::move(query);
    from_.clear();
}

void SQLRSNatSubquery::SimplifyTree(const SQLNatLanguageUsage& usage) {
    if (!from_.empty()) from_.front()->SimplifyTree(usage);
}

void SQLRSNatSubquery::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    if (query_) {
        query_->Print(printer, context);
    } else {
        printer.Print("SELECT ");
        for (size_t i = 0; i < selectList_.size(); ++i) {
            if (i > 0) printer.Print(",");
            selectList_[i]->Print(printer, context);
        }
        printer.Print(" FROM ");
        sql_nat_print_from_list(from_, printer, context);
    }
    if (!orderBy_) return;
    printer.Print(" ORDER BY ");
    for (size_t i = 0; i < orderBy_->size(); ++i) {
        const SQLSortSpec& key = (*orderBy_)[i];
        char position[16];
        std::snprintf(position, sizeof position, "%d", key.column);
        if (i > 0) printer.Print(",");
        printer.Print(position);
        if (key.order == 1) printer.Print(" DESC");
    }
}

std::string SQLRSNatSubquery::ToString(SQLRSNatPrintContext& context) const {
    StringPrinter printer;
    Print(printer, context);
    return printer.GetText();
}

}  // namespace tarv
