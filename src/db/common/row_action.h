// A buffered row action, as the client sends it and the driver replays it: three big-endian 32-bit words (sequence
// number, code, flags) and then the table's record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv {

inline constexpr size_t kActionSequenceOffset = 0;
inline constexpr size_t kActionCodeOffset = 4;
inline constexpr size_t kActionFlagsOffset = 8;
inline constexpr size_t kActionHeaderSize = 12;

enum ActionCode : int32_t {
    kActionInsert = 1,
    kActionDelete = 2,
    kActionOldRow = 3,  // precedes kActionUpdate and kActionComplexUpdate
    kActionUpdate = 4,
    kActionRefcnt = 5,         // the key, and the changes of the counters in the counter columns
    kActionComplexDelete = 6,  // the driver cascades
    kActionComplexUpdate = 7,
    kActionRead = 8,
    kActionClearTable = 9,  // with reference handling
    kActionDropTable = 10,
    kActionRepair = 11,
};

/// The flag word that a caller passes with a row command, and that travels on in the action.
enum ActionFlag : uint32_t {
    kWriteThrough = 0x1,
    kIgnoreNoRecord = 0x4,
    kIgnoreDuplicate = 0x10,
    kIgnoreRowChanged = 0x40,
    kCounterIncrement = 0x100,
    kCounterDecrement = 0x200,
    kUpdateCounter = 0x400,
    kDeleteCounter = 0x800,
    // The caller wants to hear of this error at once, so the action is flushed.
    kReportNoRecord = 0x1000,
    kReportDuplicate = 0x2000,
    kReportRowChanged = 0x4000,
    kReportMissingReference = 0x8000,
    kAllReferences = 0x10000,  // also those that are switched off
    kCheckOnly = 0x20000,
    kOwnUpdate = 0x40000,  // this transaction has updated the row before: no comparison with the delayed-lock image
    kCheckPermission = 0x80000,
    kDriverChecksChildren = 0x100000,
    kDriverChecksParents = 0x200000,
    kReportReferenceExists = 0x400000,
    kKeepRecordTime = 0x800000,  // do not stamp rcd_utc
    kLockOnly = 0x1000000,       // a delete that reads, compares and checks, but leaves the row

    kReportMask =
        kReportNoRecord | kReportDuplicate | kReportRowChanged | kReportMissingReference | kReportReferenceExists,
    kFlushMask = kWriteThrough | kReportMask,
};

constexpr uint32_t c_flags_for_insert(uint32_t flags) {
    return flags & ~(kReportNoRecord | kReportRowChanged);
}

constexpr uint32_t c_flags_for_delete(uint32_t flags) {
    return flags & ~(kReportDuplicate | kReportMissingReference);
}

/// For the actions that the client adds of its own accord: reference counters and cascades.
constexpr uint32_t c_flags_for_followup(uint32_t flags) {
    return flags & ~kReportMask;
}

}  // namespace tarv
