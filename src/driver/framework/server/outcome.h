#pragma once

#include <cstdint>
#include <optional>

#include "driver/common/errors.h"

namespace tarv::driver {

/// The result of several steps that must all be tried: that of the first one to fail.
class Outcome {
public:
    void note(int step_result) {
        if (step_result < 0 && !first_error_) first_error_ = dbs_errno;
    }

    /// 0, or -1 with the `dbs_errno` of that step.
    int result() const { return first_error_ ? dbs_fail(*first_error_) : 0; }

private:
    std::optional<int32_t> first_error_;
};

}  // namespace tarv::driver
