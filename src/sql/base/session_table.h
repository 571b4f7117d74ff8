#pragma once

#include <cstdint>

#include "sql/base/hash_table.h"

namespace tarv {

/// The process-wide table from session ids to what the statement layer keeps for each session.
template <class Value>
SQLHashTable<uint32_t, Value*>& sql_session_table() {
    static SQLHashTable<uint32_t, Value*> table(10);
    return table;
}

}  // namespace tarv
