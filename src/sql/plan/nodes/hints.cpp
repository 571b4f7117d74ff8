/*
 * Collects the optimizer hints of a statement and gives free functions access to those being
 * filled. Index hints are added to an SQLVTHints object by table name, whereas the other settings
 * go to its single SQLHints record. The free functions take no object: they work on the one made
 * current by sql_set_current_hints, which therefore has to be called first.
 */
#include "sql/plan/nodes/hints.h"

#include "sql/base/exceptions.h"

namespace tarv {

namespace {

// Does not own the object. Whoever sets it must keep the hints alive until another pointer or null
// replaces it.
SQLVTHints* current_hints = nullptr;

}  // namespace

SQLVTIndexHint::SQLVTIndexHint(std::string table_name, std::unique_ptr<SQLIndexHint> hint)
    : table_name(std::move(table_name)), hint(std::move(hint)) {}

SQLVTHints::SQLVTHints() : hints(std::make_unique<SQLHints>()) {}

void SQLVTHints::AddIndexHint(std::string table_name, int32_t line, std::span<const int8_t> indexes,
                              SQLIndexHint::Order order) {
    // The hint holds its indexes in an array of fixed size, so the count is tested before the
    // copy: four pass, five raise 42I43 and add nothing.
    if (indexes.size() > static_cast<size_t>(SQLIndexHint::kMaxIndexes))
        throw SQLExSyntaxError("42I43", "Maximum number of index hints per table (4) exceeded", line);
    auto hint = std::make_unique<SQLIndexHint>();
    hint->count = static_cast<int32_t>(indexes.size());
    std::copy(indexes.begin(), indexes.end(), hint->indexes.begin());
    hint->order = order;
    // Each call appends an entry, even for a table that already has one; the line number is kept
    // with it.
    SQLVTIndexHint& added = index_hints.emplace_back(std::move(table_name), std::move(hint));
    added.lineNumber = line;
}

SQLVTHints* sql_current_hints() {
    return current_hints;
}

void sql_set_current_hints(SQLVTHints* hints) {
    current_hints = hints;
}

namespace {

// Every setter and getter below goes through here, so a call without current hints ends in an
// internal error and not in a null access.
SQLHints& current_record() {
    if (current_hints == nullptr || current_hints->GetHints() == nullptr)
        sql_internal_error(__FILE__, __LINE__, "statement hint outside a hint clause");
    return *current_hints->GetHints();
}

}  // namespace

void sql_hints_set_array_fetching(int32_t enabled) {
    current_record().SetArrayFetching(enabled);
}
// The getters hand on the record's own return value and deliver the setting through the reference
// parameter.
int32_t sql_hints_get_array_fetching(int32_t& enabled) {
    return current_record().GetArrayFetching(enabled);
}
void sql_hints_set_array_fetching_size(int32_t size) {
    current_record().SetArrayFetchingSize(size);
}
int32_t sql_hints_get_array_fetching_size(int32_t& size) {
    return current_record().GetArrayFetchingSize(size);
}
void sql_hints_set_buffer_size(int32_t size) {
    current_record().SetBufferSize(size);
}
int32_t sql_hints_get_buffer_size(int32_t& size) {
    return current_record().GetBufferSize(size);
}
void sql_hints_set_ordered() {
    current_record().SetOrdered();
}
int32_t sql_hints_is_ordered() {
    return current_record().IsOrdered();
}
void sql_hints_set_string(const char* text) {
    current_record().SetString(text);
}
int32_t sql_hints_get_string(const char*& text) {
    return current_record().GetString(text);
}
void sql_hints_set_row_mode(int32_t first) {
    current_record().SetRowMode(first);
}
int32_t sql_hints_get_row_mode(int32_t& first) {
    return current_record().GetRowMode(first);
}
void sql_hints_set_no_hints() {
    current_record().SetNoHints();
}
int32_t sql_hints_is_no_hints() {
    return current_record().IsNoHints();
}

}  // namespace tarv
