#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/common/result.h"
#include "db/query/rds_column.h"
#include "db/query/rds_transfer.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// Unpacks the buffered actions of one table, straight from the bytes that the client sent.
class ActionReader {
public:
    /// Both must outlive the reader. The failure 215 when a column of the table has no description.
    static DbResult<ActionReader> open(const dbs_dd& dd, const rds_block& block);

    /// Moves to the next action, or to the end. Fails with 102 when the bytes are not an action.
    DbStatus advance();

    bool at_end() const { return at_end_; }
    int32_t sequence() const;

    /// The current action in the driver's number format, with room for the columns that the driver adds.
    /// It may be changed, and is valid until the next call.
    Row action();

private:
    ActionReader(const dbs_dd& dd, std::vector<rds_column> columns, const rds_block& block);

    const dbs_dd& dd_;
    std::vector<rds_column> columns_;
    std::string_view rest_;
    int32_t rows_left_;
    bool at_end_ = false;
    std::string unpacked_;  // each packed row holds only what differs from this
    std::string action_;
};

}  // namespace tarv::driver
