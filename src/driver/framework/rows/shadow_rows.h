#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/rows/row_comparison.h"

// A table holds the base language of its multi-language columns. Its shadow table holds the others, in one row for each
// uuid and language. These keep it in step, and do nothing for a table without such columns.

namespace tarv::driver {

struct dbs_table;

/// The statuses of a DataLanguage.
enum LanguageStatus : char {
    kBaseLanguage = 'b',
    kActiveLanguage = 'a',
    kLanguageBeingAdded = '+',  // rows have no slot for it yet, so it follows the base language
    kLanguageBeingDeleted = '-',
};

/// Gives each translation indicator of a row the code for the indicator byte of its column's base slot.
void fill_translation_indicators(const dbs_dd& dd, Row row, std::string_view (*code_of)(char indicator));

std::string_view uuid_of(const dbs_dd& dd, ConstRow row);

/// The uuid and the language.
std::array<const dbs_column*, 2> shadow_key_columns(const dbs_dd& shadow);

/// `mode` is the ExecuteMode of the row's own insert, and `flags` are its ActionFlag bits.
DbStatus insert_shadow_rows(dbs_table& table, ConstRow row, uint32_t mode, uint32_t flags);

DbStatus delete_shadow_rows(dbs_table& table, ConstRow stored_row);

void trace_base_language_update(const dbs_dd& dd, const RowChanges& changes);

/// An active language that fails does not stop the others; one that is being added ends the update.
DbStatus update_shadow_rows(dbs_table& table, ConstRow stored_row, ConstRow new_row, const RowChanges& changes);

}  // namespace tarv::driver
