#pragma once

#include "db/common/result.h"
#include "driver/framework/layer_status.h"

namespace tarv::driver {

/// The result of several steps that must all be tried: that of the first one to fail.
class Outcome {
public:
    void note(DbStatus step) {
        if (!step && first_) first_ = step;
    }

    /// A step that answers 0, or -1 with `dbs_errno` set.
    void note(int step_result) { note(dbs_status(step_result)); }

    DbStatus status() const { return first_; }

    /// 0, or -1 with the `dbs_errno` of the first step that failed.
    int result() const { return dbs_return(first_); }

private:
    DbStatus first_;
};

}  // namespace tarv::driver
