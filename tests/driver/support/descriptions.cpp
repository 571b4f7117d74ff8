/*
 * Builds table descriptions for tests from short column specifications, laying the columns out one
 * after another without gaps.
 */
#include "driver/support/descriptions.h"

namespace tarv::driver::test {

TableDescription describe(std::string_view table, std::vector<ColumnSpec> columns) {
    columns.push_back({"Refcntd", QDM_LONG});
    columns.push_back({"Refcntu", QDM_LONG});
    TableDescription description;
    description.table = table;
    description.compnr = 100;
    uint16_t offset = 0;
    for (const auto& [name, type, given_size, flags, dept] : columns) {
        // A text of 30 in three languages takes 31 bytes for each, so 93 in all, and the next
        // column starts 93 further on.
        const int element = (given_size ? given_size : number_size(type)) + (flags & kColumnMultiLanguage ? 1 : 0);
        const auto size = static_cast<uint16_t>(element * dept);
        description.columns.push_back({name, size, offset, type, flags, dept});
        offset += size;
    }
    description.indexes.push_back({.nr = 1, .active = 1, .parts = {0}});
    return description;
}

}  // namespace tarv::driver::test
