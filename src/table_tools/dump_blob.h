// The BLOB block that follows a row line for each BLOB column of the row: ":", one line of a blank and up to 40000
// base64 characters for each chunk of up to 30000 bytes, ";".
#pragma once

#include <cstdint>
#include <string_view>

#include "db/client/client.h"
#include "db/common/blob_locator.h"
#include "table_tools/dump_file.h"
#include "util/function_ref.h"

namespace tarv {

inline constexpr size_t kBlobChunk = 30000;
inline constexpr size_t kLongestBlobLine = 40008;

/// Writes the block of the BLOB that the locator names, reading it in the transaction. 1, or -1 after the message: also
/// when a read gives nothing before the size measured, as the block would hold less than the BLOB.
int dump_write_blob(DumpFile& dump, int32_t trans_id, const BlobLocator& locator);
/// The same through another access to the BLOB, which measures and reads as c_open_cursor does.
using BlobAccess = FunctionRef<int(BlobAction action, BlobTransfer& transfer)>;
int dump_write_blob(DumpFile& dump, BlobAccess access, const BlobLocator& locator);

enum class BlobRead { kSkip = 1, kAppend = 2 };
/// Reads a block; with kAppend its bytes are appended to the BLOB that the locator names. 1 when read; 0 for a dump
/// that holds no block here, or a block that is not base64 (corrupt); -1 when the BLOB grew too large.
int dump_read_blob(DumpFile& dump, int32_t trans_id, const BlobLocator* locator, BlobRead mode);
/// The same from lines that another reader gives, as dump_read_line does.
using DumpLineReader = FunctionRef<int(std::string& line, size_t longest)>;
int dump_read_blob(DumpLineReader read_line, int32_t trans_id, const BlobLocator* locator, BlobRead mode);

}  // namespace tarv
