/*
 * Issues transaction identifiers, each a pair of a second and a number that joins a checksum with
 * a counter. The state lives in one record in shared memory, reached through a slot of the
 * segment's directory, so processes that share the segment draw from the same count. A process
 * first calls audit_init_seqnr_shm, which finds or makes the record and keeps its address.
 * audit_get_transaction_id then advances the record under its mutex, and gives nothing in a
 * process that has not attached.
 */
#include "driver/audit/transaction_ids.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>

#include "driver/audit/audit_log.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/time/clock.h"
#include "ipc/shared_memory.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace tarv::driver {
namespace {

// The counter occupies the upper 16 bits of an identifier's second number, so this is the largest
// value that fits above the checksum.
constexpr uint32_t kMaxCounter = 65535;

AuditSeqnrRecord*& attached_record() {
    static AuditSeqnrRecord* record = nullptr;
    return record;
}

// Both sums stay below 255, so each fits one byte of the result. "ab" gives first = 195 and second
// = (97 + 195) % 255 = 37, hence 37 * 256 + 195 = 9667; an empty text gives 0.
uint16_t fletcher16(std::string_view text) {
    uint32_t first = 0;
    uint32_t second = 0;
    for (const char c : text) {
        first = (first + static_cast<unsigned char>(c)) % 255;
        second = (second + first) % 255;
    }
    return static_cast<uint16_t>(second << 8 | first);
}

int report_no_shared_memory() {
    log_mesg("SHM", 1, "Audit: no more shared memory available");
    dbs_errno = E_QDM_MEMORY;
    return 1;
}

// The spelling is made uniform because the result feeds the checksum: a root written with
// backslashes or with a trailing slash must give the same number. A root of "/" alone is kept.
std::string environment_root() {
    std::string root = al_get_qrv();
    std::ranges::replace(root, '\\', '/');
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string host() {
    platform::Result<std::string> name = platform::host_name();
    if (name) return *name;
    log_mesg("ipc", 1, "gethostname() and GetComputerName() failed (error %d)", name.error().number);
    return {};
}

/// The record of a shared memory server that ran before this one may have given identifiers of the current second,
/// counted from 0 as the new record counts them: the new one gives none before the next second.
void wait_for_next_second() {
    const int64_t made = al_time();
    while (al_time() <= made) platform::sleep_for(std::chrono::milliseconds(10));
}

/// A finished record, or null when the segment has no room.
AuditSeqnrRecord* make_record() {
    wait_for_next_second();
    void* memory = nullptr;
    {
        const ScopedShmFullHandler handler(report_no_shared_memory);
        memory = shm_brk(sizeof(AuditSeqnrRecord));
    }
    if (!memory) return nullptr;
    // With last_second at 0, the first request at a positive time takes the new-second branch and
    // starts at counter 0. The checksum is worked out here once, and later users of the record
    // take it as stored.
    auto* record = new (memory) AuditSeqnrRecord{kSeqnrVersion, 0, 0, seqnr_checksum(host(), environment_root()), {}};
    if (const platform::Status made = platform::initialise_process_mutex(record->mutex); !made) {
        log_mesg("create_audit_sem", 1, "Could not create semaphore '%s'; errno = %d", "Global\\SeqnrSHM",
                 made.error().number);
        return nullptr;
    }
    return record;
}

/// The record of the slot, made and published in one step when there is none: a creator that dies leaves the slot
/// empty or filled, never half made.
AuditSeqnrRecord* find_or_make_record() {
    ShmHeader* const header = shm_get_header();
    if (!header) return nullptr;
    std::atomic<void*>& slot = header->directory[static_cast<size_t>(ShmSlot::audit_sequence)];
    // The acquire pairs with the release in the exchange below: whoever sees the address also sees
    // the finished fields and mutex. The slot holds a plain address, so the segment must lie at
    // the same place in each process that uses it.
    if (void* const existing = slot.load(std::memory_order_acquire)) return static_cast<AuditSeqnrRecord*>(existing);
    AuditSeqnrRecord* const made = make_record();
    if (!made) return nullptr;
    void* expected = nullptr;
    // When two processes make a record at once, the first exchange wins. The failed one stores the
    // winner's address in `expected`, so both end up with the same record.
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    return static_cast<AuditSeqnrRecord*>(expected);
}

}  // namespace

// The sum wraps at 16 bits: 40000 + 30000 gives 4464.
uint16_t seqnr_checksum(std::string_view host, std::string_view root) {
    return static_cast<uint16_t>(fletcher16(host) + fletcher16(root));
}

// A later second restarts the counter; the same second, or a clock set back, goes on counting in
// last_second, so no pair repeats. When the counter runs out, last_second moves ahead of the
// clock: at second 100 with counter 65535, the next identifier has second 101 and counter 0, and
// one asked for at 101 has counter 1.
TransactionId next_transaction_id(AuditSeqnrRecord& record, int64_t now) {
    int64_t t = record.last_second;
    if (now > record.last_second) {
        record.counter = 0;
        record.last_second = now;
        t = now;
    } else if (++record.counter > kMaxCounter) {
        record.counter = 0;
        t = ++record.last_second;
    }
    // The shift binds tighter than the or: checksum 0x1234 with counter 2 gives 0x00021234. From
    // counter 32768 on the number is negative, which is still a valid identifier.
    return {static_cast<int32_t>(t), static_cast<int32_t>(record.checksum | record.counter << 16)};
}

bool audit_init_seqnr_shm() {
    audit_trace("In audit_init_seqnr_shm\n");
    bool passed = false;
    // A second call reports failure, yet the attachment made by the first stays in use.
    if (attached_record()) {
        log_mesg("Init seqnrSHM", 1, "Audit sequence number shm already initialized");
    } else if (AuditSeqnrRecord* const record = find_or_make_record(); !record) {
        log_mesg("Init seqnrSHM", 1, "Could not initialize shared memory");
    } else if (record->version != kSeqnrVersion) {
        log_mesg("Init seqnrSHM", 1, "Audit server version mismatch");
    } else {
        // Attached only after the version matched, since a record of another version may be laid
        // out differently.
        attached_record() = record;
        passed = true;
    }
    audit_trace("Out audit_init_seqnr_shm: Init %s\n", passed ? "passed" : "failed");
    return passed;
}

void audit_forget_seqnr_shm() {
    attached_record() = nullptr;
}

std::optional<TransactionId> audit_get_transaction_id() {
    audit_trace("In audit_get_transaction_id\n");
    AuditSeqnrRecord* const record = attached_record();
    if (!record) {
        log_mesg("GetTransactionID", 1, "Audit sequence number shm not initialized");
        return std::nullopt;
    }
    if (!platform::lock_process_mutex(record->mutex)) {
        audit_trace("In lock_seqnr_shm; could not lock shared memory\n");
        audit_trace("Out audit_get_transaction_id; can not lock seqnr shm\n");
        return std::nullopt;
    }
    audit_trace("In lock_seqnr_shm; locked shared memory\n");
    // The clock is read while the mutex is held, and the record is not touched after the unlock.
    const TransactionId id = next_transaction_id(*record, al_time());
    static_cast<void>(platform::unlock_process_mutex(record->mutex));
    audit_trace("In unlock_seqnr_shm; unlocked shared memory\n");
    // A second beyond 31 bits turns negative in the conversion to int32_t and is refused here.
    if (id.first < 0) {
        log_mesg("GetTransactionID", 1, "mktime() failed. errno = %d\n", 0);
        return std::nullopt;
    }
    audit_trace("Out audit_get_transaction_id\n");
    return id;
}

}  // namespace tarv::driver
