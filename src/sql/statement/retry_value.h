// What SaveRetryValues keeps of one ORDER BY column of the current row.
#pragma once

#include <cstdint>

namespace tarv {

class SQLValueStore;

/// Copies `source` into `saved`: whole, or for an array (one value per data language) the text of the element of
/// the data language `language` as a STRING, or NULL when that element is NULL. An element outside the array
/// leaves `saved` as it was.
void sql_save_retry_value(const SQLValueStore& source, int32_t language, SQLValueStore& saved);

}  // namespace tarv
