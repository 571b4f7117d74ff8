#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

struct dbs_session;

enum class AlterMode : int32_t {
    kCheck = 1,  // only say whether and how the change can be made
    kAtomic = 2,
    kNotAtomic = 3,
};

enum class AlterResult : int32_t {
    kError = -1,
    kOk = 0,
    kOkNoAction = 1,
    kNotAtomic = 2,  // possible, but not in one step
    kNotPossible = 3,
};

const char* alter_mode_name(AlterMode mode);
const char* alter_result_name(AlterResult result);

/// What differs between two versions of one database table. Columns are database columns: parts and elements singly.
struct dbs_alter {
    struct Modified {
        const dbs_column* old_column;
        const dbs_column* new_column;
    };
    struct Added {
        const dbs_column* column;
        std::string initial_value;  // `column->size` bytes, as in a row image
    };

    // For a shadow table that only one version has, the other is a dictionary without columns.
    const dbs_dd* old_dd = nullptr;
    const dbs_dd* new_dd = nullptr;
    std::vector<const dbs_index*> drop_indexes;
    std::vector<const dbs_column*> drop_columns;
    std::vector<Modified> modify_columns;
    std::vector<Added> add_columns;
    std::vector<const dbs_index*> add_indexes;
    bool shadow = false;
};

/// Of a shadow table's alter: the UPDATE that gives each added multi-language column the text of its column in the
/// base table, by the key that the two share; nothing when no such column was added. Traces the columns.
std::optional<std::string> dbs_alter_language_fill(const dbs_alter& alter);

/// Checks or makes the change from `old_dd` to `new_dd`, for the table and then for its shadow table.
/// `initial_row` is a row image of the new version, and gives the values of added columns.
AlterResult dbs_alter_table(dbs_session& session, const dbs_dd& old_dd, const dbs_dd& new_dd,
                            std::string_view initial_row, AlterMode mode);

}  // namespace tarv::driver
