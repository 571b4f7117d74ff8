#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "standins/postgres/cursor.h"

namespace tarv::postgres {

/// The rows of a read to its end, and the sum of their first column.
inline std::pair<int64_t, int64_t> read_all(Cursor& cursor) {
    int64_t rows = 0, sum = 0;
    for (;;) {
        if (const Outcome failed = cursor.next(1)) {
            ADD_FAILURE() << failed->message;
            break;
        }
        if (cursor.at_end()) break;
        ++rows;
        sum += std::stoll(std::string(cursor.value(0).value_or("0")));
    }
    return {rows, sum};
}

}  // namespace tarv::postgres
