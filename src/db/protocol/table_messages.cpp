#include "db/protocol/table_messages.h"

#include "db/common/blob_locator.h"
#include "db/common/errors.h"
#include "db/protocol/wire.h"

namespace tarv {
namespace {

constexpr size_t kMaxChangedTableName = 15;
constexpr size_t kMaxBlobColumnName = 8;
constexpr int32_t kNoStamp = -1;

template <typename Wire>
void missing_entry(Wire& wire, On<Wire, dd_missing_entry>& entry) {
    wire.fixed(entry.table, kTableNameLength);
    wire.number(entry.compnr);
}

template <typename Wire, typename Answer>
void missing_dictionaries(Wire& wire, Answer& m) {
    if (m.retval == E_QDM_NO_DD) {
        const auto entry = [&](auto& item) { missing_entry(wire, item); };
        counted_list<int32_t>(wire, m.missing, entry, kMaxMissingDictionaries);
    } else if constexpr (Wire::kReads) {
        m.missing.clear();
    }
}

template <typename Wire, typename Request>
void session_and_table(Wire& wire, Request& m) {
    wire.number(m.s_id);
    wire.text(m.table, kTableNameLength);
    wire.number(m.compnr);
}

/// Whether there is a stamp.
bool commit_stamp(WireWriter& wire, const std::optional<CommitStamp>& stamp) {
    if (stamp) {
        numbers(wire, stamp->first, stamp->second, stamp->time);
    } else {
        wire.number(kNoStamp);
    }
    return stamp.has_value();
}

bool commit_stamp(WireReader& wire, std::optional<CommitStamp>& stamp) {
    int32_t first = 0;
    wire.number(first);
    if (first == kNoStamp) return false;
    stamp = CommitStamp{.first = first};
    numbers(wire, stamp->second, stamp->time);
    return true;
}

template <typename Wire>
void in_process_flag(Wire& wire, On<Wire, bool>& in_process) {
    uint16_t word = in_process;
    wire.number(word);
    if constexpr (Wire::kReads) in_process = word != 0;
}

/// Data that stay in the caller's buffer can do so only when both ends share one process.
template <typename Wire>
void refuse_in_process_over_wire(Wire& wire, bool in_process) {
    if constexpr (Wire::kReads) wire.require(!in_process || wire.is_in_process());
}

template <typename Wire>
void blob_size(Wire& wire, On<Wire, int32_t>& size) {
    wire.number(size);
    wire.require(size >= 0);
}

void blob_address(WireWriter& wire, char* address) {
    wire.fixed({reinterpret_cast<const char*>(&address), sizeof address}, sizeof address);
}

void blob_address(WireReader& wire, char*& address) {
    std::string bytes;
    wire.fixed(bytes, sizeof address);
    if (wire.ok()) address = load_native<char*>(bytes.data());
}

size_t byte_count(int32_t size) {
    return static_cast<size_t>(std::max(size, 0));
}

}  // namespace

TARV_LAYOUT(ExeTblCntrRequest) {
    session_and_table(wire, m);
    numbers(wire, m.command, m.argument, m.sequence);
}

TARV_LAYOUT(ExeTblCntrAnswer) {
    numbers(wire, m.argument, m.retval);
    missing_dictionaries(wire, m);
}

TARV_LAYOUT(ExeDbCntrRequest) {
    numbers(wire, m.s_id, m.command, m.stamp.first, m.stamp.second, m.stamp.time);
}

TARV_LAYOUT(ExeDbCntrAnswer) {
    if constexpr (Wire::kReads) m = {.command = m.command, .retval = 0, .stamp = {}, .changed_tables = {}};
    wire.number(m.retval);
    const uint8_t code = command_code(m.command);
    if ((code != D_COMMIT && code != D_AUDIT_COMMIT_TABLE_ACTION) || !commit_stamp(wire, m.stamp)) return;
    wire.keyed_items(
        m.changed_tables, kMaxChangedTableName, [](auto& changed) -> auto& { return changed.table; },
        [&](auto& changed) { numbers(wire, changed.compnr, changed.seqn, changed.trof); });
}

TARV_LAYOUT(ExeRowCntrRequest) {
    session_and_table(wire, m);
    wire.number(m.kind);
    if constexpr (Wire::kReads) {
        wire.template block<uint16_t>(m.row.owned());
    } else {
        wire.template block<uint16_t>(m.row.view());
    }
}

TARV_LAYOUT(ExeRowCntrAnswer) {
    if constexpr (Wire::kReads) {
        m.in_place = wire.template block<uint16_t>(m.place, m.row);
    } else {
        wire.template block<uint16_t>(m.retval == 0 ? std::string_view(m.row) : "");
    }
    wire.number(m.retval);
    missing_dictionaries(wire, m);
}

TARV_LAYOUT(ExeUpdateRequest) {
    wire.number(m.s_id);
    wire.start_tracing();
    wire.number(m.table_count);
}

TARV_LAYOUT(UpdateTable) {
    wire.start_tracing();
    wire.fixed(m.table, kTableNameLength);
    wire.number(m.compnr);
}

TARV_LAYOUT(ExeUpdateAnswer) {
    wire.start_tracing();
    wire.number(m.retval);
    missing_dictionaries(wire, m);
    if (m.retval != E_QDM_BUFFERED_UPDATE) return;
    wire.number(m.detail.error);
    wire.fixed(m.detail.table, kTableNameLength);
    wire.number(m.detail.compnr);
    wire.template block<int32_t>(m.detail.extra);
}

TARV_LAYOUT(AlterTableRequest) {
    wire.text(m.table, kTableNameLength);
    numbers(wire, m.compnr, m.mode, m.s_id);
    wire.template block<int32_t>(m.initial_row);
}

// Both places for missing dictionaries are always on the wire.
TARV_LAYOUT(AlterTableAnswer) {
    wire.number(m.retval);
    const size_t count = wire.template count<int32_t>(m.missing, AlterTableAnswer::kMaxMissing);
    wire.items(m.missing, count, [&](auto& entry) { missing_entry(wire, entry); });
    for (size_t i = count; i < AlterTableAnswer::kMaxMissing; ++i) {
        dd_missing_entry unused;
        missing_entry(wire, unused);
    }
    wire.number(m.result);
}

TARV_LAYOUT(ExeBlobRequest) {
    if constexpr (Wire::kReads) m = {};
    numbers(wire, m.s_id, m.action);
    if (!is_blob_action(m.action)) return;
    wire.text(m.table, kTableNameLength);
    wire.text(m.column, kMaxBlobColumnName);
    numbers(wire, m.compnr, m.offset);
    in_process_flag(wire, m.in_process);
    refuse_in_process_over_wire(wire, m.in_process);
    blob_size(wire, m.size);
    wire.fixed(m.uuid, BlobLocator::kUuidLength);
    if (!m.in_process) {
        wire.fixed(m.data, byte_count(m.size));
    } else if (m.size != 0) {
        blob_address(wire, m.address);
    }
}

TARV_LAYOUT(ExeBlobAnswer) {
    wire.number(m.retval);
    if (m.action == kBlobRead) {
        in_process_flag(wire, m.in_process);
        refuse_in_process_over_wire(wire, m.in_process);
    }
    if (m.action == kBlobRead || m.action == kBlobSize) blob_size(wire, m.size);
    if (m.action == kBlobRead) wire.fixed(m.data, m.in_process ? 0 : byte_count(m.size));
}

}  // namespace tarv
