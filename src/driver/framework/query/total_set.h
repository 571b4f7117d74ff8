#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

/// All rows of a block, gathered before the first is delivered: to group them, to sort them, or because the client
/// asked for a prepared set.
class TotalSet {
public:
    /// Null, after a query error, when the rows are too long to keep.
    static TotalSet* make(qps_block& block);

    explicit TotalSet(qps_block& block) : block_(block) {}

    /// Loads the next row into the block's output columns.
    QpResult next();

    void reset();

private:
    /// A set that has a column for each of some uses.
    struct Rows {
        bool open(uint32_t flags, bool grouped, RdsKeys sort_keys);
        void take(std::span<qps_column* const> sources);
        void load(ConstRow from) const;

        ColumnUses uses;
        std::unique_ptr<qp_rds> set;
        std::string row;
    };

    bool open_groups();
    bool open_rows();
    bool fill();
    bool keep_row();
    bool qp_rds_insert_group();
    bool keep_groups();
    bool keep_empty_count();

    qps_block& block_;
    Rows rows_;
    Rows groups_;
    std::vector<qps_column*> group_sources_;  // what each column of the groups is computed from
    std::vector<uint16_t> averages_;
    size_t count_column_ = 0;
    bool filled_ = false;
};

/// What a grouping block computes or groups by: its outputs, its GROUP BY and the columns of its HAVING.
ColumnUses qs_group_uses(const qps_block& block);

}  // namespace tarv::driver
