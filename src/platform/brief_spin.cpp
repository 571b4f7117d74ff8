#include "platform/brief_spin.h"

#include <sched.h>

#include "platform/system.h"

namespace tarv::platform {

bool BriefSpin::processor_to_spare() {
    if (looked_ == Clock::time_point() || started_ - looked_ >= kLookAgain) {
        spare_ = spare_processor_ ? spare_processor_() : platform::processor_to_spare();
        looked_ = started_;
    }
    return spare_;
}

void BriefSpin::give_way() {
    ::sched_yield();
}

}  // namespace tarv::platform
