// The requests between the remote file client and the file server `ulmar`. Integers are big-endian (a short has 16
// bits, a long 32), texts end in a NUL. Most replies begin with a status short, the errno of the operation, and carry
// their results only when it is 0.
#pragma once

#include <cstdint>

#include "env/streams/stream.h"

namespace tarv {

enum FileRequest : uint16_t {
    kFileOpen = 100,
    kFileClose = 101,
    kFileRead = 102,
    kFileWrite = 103,
    kFileSeek = 104,
    kFileAccess = 105,
    kFileMakeDirectories = 106,
    kFileStat = 107,
    kFileDescriptorStat = 108,
    kFileRemove = 109,
    kFileMakeParent = 110,
    kFileLock = 111,
    kFileUnlock = 112,
    kFileTestLock = 113,
    kFileChangeMode = 115,
    kFileMove = 116,
    kFileRemoveDirectory = 117,
    kFileRemoveToo = 118,
    kFileChangeOwner = 119,
    kFileList = 120,
    kFileListRecursive = 121,
    kFileNextEntry = 122,
    kFileRewindListing = 123,
    kFileCloseListing = 124,
    kFileVolumeInfo = 125,
    kFileCopy = 126,
    kFileEnd = 127,
    kFileBinaryMode = 128,
};

/// What the client asks to create a file with.
inline constexpr uint16_t kFileCreateMode = 0666;
/// The answer of a listing request for an unknown listing.
inline constexpr uint16_t kUnknownListing = 0xfffd;

/// The 40 bytes of a stat reply: the server's view, cut to the widths of the record.
void write_status_record(al_stream& output, const FileStatus& status);
/// Check the stream's flags afterwards.
FileStatus read_status_record(al_stream& input);

}  // namespace tarv
