/*
 * Gives each outer column, keyed by level and column, one parameter that its later references
 * share.
 */
#include "sql/codec/token_writer.h"

#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"

namespace tarv {

SQLParameter& SQLOuterCRef2ParamList::Find(int32_t level, int32_t column, const ColumnDescriptor& descriptor) {
    for (SQLOuterCRef2Param& entry : entries) {
        if (entry.column == column && entry.level == level) {
            return *entry.parameter;
        }
    }
    // Allocated apart from its entry, so the returned reference stays good when entries are moved.
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(descriptor.type, descriptor.length, descriptor.depth);
    SQLOuterCRef2Param& entry = entries.emplace_back();
    entry.level = level;
    entry.column = column;
    entry.parameter = std::move(parameter);
    return *entry.parameter;
}

void SQLOuterCRef2ParamList::TakeOver(SQLOuterCRef2ParamList& other) {
    if (&other == this) return;
    // Keys are not compared: a column present in both lists keeps two entries, and Find returns
    // the earlier one.
    for (SQLOuterCRef2Param& entry : other.entries) entries.push_back(std::move(entry));
    other.entries.clear();
}

}  // namespace tarv
