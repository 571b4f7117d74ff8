#pragma once

#include <cstdint>

// The driver's records in the binary trace, about sessions and the ends of transactions.

namespace tarv::driver {

void blat_session_attached(int32_t session_id);
void blat_session_named(int32_t session_id);
void blat_session_detached(int32_t session_id);

/// Traces the commit or abort that runs during its life: at once, or with a threshold only when it was slow.
/// It ignores other commands.
class TracedTransactionEnd {
public:
    TracedTransactionEnd(uint8_t command, int32_t session_id);
    ~TracedTransactionEnd();
    TracedTransactionEnd(const TracedTransactionEnd&) = delete;
    TracedTransactionEnd& operator=(const TracedTransactionEnd&) = delete;

private:
    uint16_t started_kind_ = 0;
};

}  // namespace tarv::driver
