// Transaction identifiers that are unique across the audit servers of an environment: one record in the environment's
// shared memory counts the identifiers of the current second under a mutex that survives a killed holder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/process_mutex.h"

namespace tarv::driver {

inline constexpr uint32_t kSeqnrVersion = 602;

/// Plain data in the shared segment.
struct AuditSeqnrRecord {
    uint32_t version;
    uint32_t counter;  // identifiers given in the last second
    int64_t last_second;
    uint16_t checksum;  // of the host and the environment
    platform::ProcessMutex mutex;
};

struct TransactionId {
    int32_t first = 0;
    int32_t second = 0;
};

/// Fletcher-16 of the host name plus that of the environment's root.
uint16_t seqnr_checksum(std::string_view host, std::string_view root);

/// The next identifier of a record at the time `now`, which the caller holds the mutex for.
TransactionId next_transaction_id(AuditSeqnrRecord& record, int64_t now);

/// Finds or makes the record; false after logging.
bool audit_init_seqnr_shm();
/// For tests: forgets the process's attachment.
void audit_forget_seqnr_shm();
/// None after logging.
std::optional<TransactionId> audit_get_transaction_id();

}  // namespace tarv::driver
