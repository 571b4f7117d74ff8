// What the audit server keeps of an audited table, and of one session's transaction on it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "driver/audit/trail_format.h"
#include "driver/framework/layer_data.h"
#include "platform/descriptor.h"

namespace tarv::driver {

struct dbs_dd;
struct AuditDd;

/// One audited column, whole: all its elements, as the client's row holds them.
struct AuditColumn {
    std::string name;
    uint8_t type = 0;     // the client's type code; 17 for a multi-language column
    uint8_t depth = 1;    // elements, or languages
    int32_t size = 0;     // of one element in the row, without the language byte of a multi-language column
    int32_t db_size = 0;  // of one element in an image
    int32_t offset = 0;
    int32_t position = 0;  // of its first database column in the table's column array
    bool always = false;   // in every update image

    bool multi_language() const { return type == 17; }
    /// The bytes that it takes in the row, and in an image.
    int32_t row_bytes() const { return depth * (size + (multi_language() ? 1 : 0)); }
    int32_t image_bytes() const { return depth * db_size; }
};

enum HandlerFlag : uint32_t {
    kInfoCreated = 0x01,
    kSeqFileCreated = 0x02,
    kInfoExisted = 0x04,
    kSeqFileExisted = 0x08,
    kSeqMismatch = 0x10,
    kInfoHeaderLocked = 0x20,
    kInfoSeqHeaderLocked = 0x40,
    kSeqHeaderLocked = 0x80,
    kAnyLock = kInfoHeaderLocked | kInfoSeqHeaderLocked | kSeqHeaderLocked,
};

/// The open files of one table's trail.
struct FileHandler {
    platform::Descriptor info;
    platform::Descriptor seq;
    int64_t seq_size = -1;  // of the sequence file, as this commit found it under the locks; -1 when not known
    uint32_t flags = 0;
    AuditDd* owner = nullptr;
};

/// An audited table in one company; it lives as long as its dictionary.
struct AuditDd : LayerData {
    std::string table;  // as the trail names it
    int32_t company = 0;
    std::vector<AuditColumn> columns;  // the primary-key parts first, in key order
    uint8_t primary = 0;
    int32_t audit_row_len = 0;
    int32_t row_len = 0;  // of the client's row
    bool multi_language = false;
    int32_t sessions = 0;  // with a cursor on the table

    std::string info_path;
    InfoHeader info;
    SeqHeader seq;             // the current sequence
    int64_t seq_position = 0;  // of its header in the info file, while that is locked
    int32_t left_offset = -1;  // where this process's last commit left the current sequence
    // How far the current sequence's transactions were found sound, and how many lie before that.
    int16_t checked_seq = -1;
    DateTime checked_start{};
    int32_t checked_offset = -1;
    uint32_t checked_transactions = 0;
    FileHandler* handler = nullptr;

    ~AuditDd() override;

    /// Table and company, as messages give them; made once, as the trace of every commit names them.
    const std::string& name() const;
    /// The header of a new sequence of this table.
    std::vector<SeqColumn> seq_columns() const;

private:
    mutable std::string name_;
};

/// One session's transaction on one table: its images, in memory and spilt to the session's overflow file.
struct AuditTable : LayerData {
    int32_t attachments = 0;
    TranHeader header;
    std::string buffer;                 // at most kImageBufferSize bytes
    std::vector<int64_t> spilt_chunks;  // offsets in the overflow file, in the order written
};

inline constexpr size_t kImageSegmentSize = 20480;
inline constexpr size_t kImageBufferSize = 5 * kImageSegmentSize;
inline constexpr int32_t kMaxImagesPerTable = 32767;

}  // namespace tarv::driver
