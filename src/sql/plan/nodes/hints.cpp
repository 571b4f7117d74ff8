#include "sql/plan/nodes/hints.h"

#include "sql/base/exceptions.h"

namespace tarv {

namespace {

SQLVTHints* current_hints = nullptr;

}  // namespace

SQLVTIndexHint::SQLVTIndexHint(std::string table_name, std::unique_ptr<SQLIndexHint> hint)
    : table_name(std::move(table_name)), hint(std::move(hint)) {}

SQLVTHints::SQLVTHints() : hints(std::make_unique<SQLHints>()) {}

void SQLVTHints::AddIndexHint(std::string table_name, int32_t line, std::span<const int8_t> indexes,
                              SQLIndexHint::Order order) {
    if (indexes.size() > static_cast<size_t>(SQLIndexHint::kMaxIndexes))
        throw SQLExSyntaxError("42I43", "Maximum number of index hints per table (4) exceeded", line);
    auto hint = std::make_unique<SQLIndexHint>();
    hint->count = static_cast<int32_t>(indexes.size());
    std::copy(indexes.begin(), indexes.end(), hint->indexes.begin());
    hint->order = order;
    SQLVTIndexHint& added = index_hints.emplace_back(std::move(table_name), std::move(hint));
    added.lineNumber = line;
}

SQLVTHints* sql_current_hints() {
    return current_hints;
}

void sql_set_current_hints(SQLVTHints* hints) {
    current_hints = hints;
}

}  // namespace tarv
