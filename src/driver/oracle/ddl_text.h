#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/framework/dictionary/dictionary.h"

// The texts of Oracle's DDL, which the table actions and alter table share.

namespace tarv::driver {

enum class DdlMode { kCreateTable = 1, kDropTable, kCreateIndex, kDropIndex, kLockTable };

/// Whether a text column is a national one, NCHAR or NVARCHAR2, whose length counts UTF-16 units.
bool ora_is_national(const dbs_column& column);

/// The length that a text column is declared with.
int32_t ora_text_length(const dbs_column& column);

/// The column's type as CREATE TABLE and ALTER TABLE write it, without NOT NULL; nothing for an unknown type.
std::optional<std::string> ora_column_type_text(const dbs_column& column, bool with_blob_default);

/// " <clause>" of the table (0), of index n, or of the statistics options (-1); empty for none; nothing after a
/// reported failure.
std::optional<std::string> ora_storage_clause(const dbs_dd& dd, int key);

/// The statement of a mode; nothing after a report with `dbs_errno` set (103 for a missing index).
std::optional<std::string> ora_build_ddl(const dbs_dd& dd, DdlMode mode, int32_t argument);

/// The words that GRANT and NLSSORT take from the resources; a value that is not a plain word is refused.
bool ora_is_plain_word(std::string_view text);

}  // namespace tarv::driver
