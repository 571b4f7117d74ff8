// The index of what the shared memory server has loaded: compiled objects, dictionary records and locales, each under
// the file that it came from. The server is the only writer; readers take no lock.
//
// SHMSDS=1 chooses the shared data store, which knows a file by its inode, over the node store, which knows it by its
// path and its section name; server and readers must choose alike. SHMTYPE=static makes a reader of the node store
// trust it without looking whether the file has changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "env/streams/stream.h"

namespace tarv {

inline constexpr uint32_t kShmStatic = 1;
inline constexpr uint32_t kShmDynamic = 2;
inline constexpr uint32_t kShmSds = 4;
inline constexpr uint32_t kShmNodes = 8;

uint32_t ShmGetType();
inline bool ShmIsStatic() {
    return ShmGetType() & kShmStatic;
}
inline bool ShmIsDynamic() {
    return ShmGetType() & kShmDynamic;
}
inline bool ShmIsSds() {
    return ShmGetType() & kShmSds;
}
inline bool ShmIsNodes() {
    return ShmGetType() & kShmNodes;
}

/// The version of the store that the directory slot points to; 0 for none.
uint32_t ShmGetVersion(const void* store);

/// To be called after attaching. In the loading process it makes the store when there is none.
void ShmInitGlobals();

/// The file behind a lookup. A lookup fills in what it has to find out, so that a caller who must read the file after
/// all goes on from there.
struct CachedFile {
    std::string name;  // a path or a template; the path, once a lookup has opened it
    StreamPtr stream{};
    std::optional<FileStatus> status{};
};

// Lookups give the record in shared memory, or null: also while the process is detached, and when the file has changed
// since it was loaded. `context` is a package combination, or empty.

/// By section name in the node store; by the open `file` in the shared data store.
void* ShmGetObject(CachedFile& file, std::string_view section, std::string_view context);
void* ShmGetObjectByFN(CachedFile& file, std::string_view context);

/// The same, and the shared data store opens the file when it is not open. A section name with a slash is a path.
void* ShmOpenAndGetObject(CachedFile& file, std::string_view section, std::string_view context);
void* ShmOpenAndGetObjectByFN(CachedFile& file, std::string_view context);

/// Text-support data, by the name of its file below the root and that file's open stream.
void* ShmSearchTssObject(std::string_view name, al_stream& file);

/// Whether the file belongs to a tools package, which all package combinations share.
bool ShmIsObjectTT(std::string_view file_name);
/// `context`, or nothing for a file of a tools package.
std::string_view ShmHaveContext(std::string_view file_name, std::string_view context);

/// The combination that is being loaded, in the loading process; elsewhere the user's.
std::string ShmGetPacComb();

// The loading process.

/// Gives zero-filled shared memory, or null.
using ShmAllocator = void* (*)(size_t size);

/// Makes this process the loader; null takes that back.
void ShmSetAlloc(ShmAllocator allocator);
bool ShmLoadPossible();
void ShmSetPacComb(std::string_view combination);

/// Sizes the node store from the size of the load table, which may be null. Returns 0, or -1 after logging.
int ShmInitNodes(al_stream* load_table);

enum class ShmObjectKind : int32_t { domains = 2, table = 3, program = 4, text_support = 6 };

inline constexpr int kShmAddFailed = -1;
inline constexpr int kShmReplaceFailed = -2;
inline constexpr int kShmAdded = 0;
inline constexpr int kShmAddedAgain = 1;  // replaced, or added beside that of another combination
inline constexpr int kShmPresent = 2;
inline constexpr int kShmContextPresent = 3;  // only from the shared data store

/// Enters a complete record. `name` is its section name; an empty `path` stands for that name below the root.
int ShmAddObject(std::string_view combination, std::string_view name, std::string_view path, ShmObjectKind kind,
                 void* object, const FileStatus& status);
/// The same, and in a dynamic shared data store the record takes the place of an older one.
int ShmAddOrReplaceObject(std::string_view combination, std::string_view name, std::string_view path,
                          ShmObjectKind kind, void* object, const FileStatus& status);

/// Takes an object out of the node store, under the segment's lock as a load changes the store. Returns 0, or -1 when
/// it is not there, the store is no node store, or the lock cannot be had.
int ShmRemoveObject(std::string_view combination, std::string_view section, std::string_view path);

/// Writes "shm: " and the text to standard error when SHMTRACE is at least `level` (1 or 2).
[[gnu::format(printf, 2, 3)]] void ShmTrace(int level, const char* format, ...);

/// The path of the compiled object with this logical name.
std::optional<std::string> find_object_file(std::string_view name);

}  // namespace tarv
