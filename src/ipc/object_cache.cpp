#include "ipc/object_cache.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "ipc/data_store.h"
#include "ipc/node_store.h"
#include "ipc/shared_memory.h"
#include "ipc/shm_store.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// What this process has read of the settings, and what makes it the loader. Pointing the process at another
/// environment starts it afresh.
struct ObjectCacheState {
    std::optional<uint32_t> type;
    std::optional<int> trace_level;
    ShmAllocator loader_allocator = nullptr;
    std::string loader_combination;
};

ObjectCacheState& cache_state() {
    static ObjectCacheState& instance = forgettable(*new ObjectCacheState);
    return instance;
}

int trace_level() {
    std::optional<int>& level = cache_state().trace_level;
    if (!level) level = std::atoi(al_getenv("SHMTRACE").value_or("0").c_str());
    return *level;
}

uint32_t type_from_settings() {
    const bool is_static = al_getenv_ex("SHMTYPE", true) == "static";
    const bool is_sds = al_getenv_ex("SHMSDS", true) == "1";
    ShmTrace(1, "ShmGetType is %s (default: dynamic) %s (default: nodes)\n", is_static ? "static" : "dynamic",
             is_sds ? "sds" : "nodes");
    return (is_static ? kShmStatic : kShmDynamic) | (is_sds ? kShmSds : kShmNodes);
}

std::string below_root(std::string_view name) {
    return get_qrv_dir() + '/' + std::string(name);
}

void* object_of(const ShmNode* node) {
    return node ? node->object : nullptr;
}

void* find_node_by_file(const std::string& path, std::string_view context) {
    context = ShmHaveContext(path, context);
    void* object = object_of(shmGetObjectByFN(path, context));
    ShmTrace(1, "\tshmGetObjectByFN(FN:'%s',C:'%s') returns %p\n", path.c_str(), std::string(context).c_str(), object);
    return object;
}

void* find_node_by_section(std::string_view section) {
    return object_of(shmGetObjectBySN(ShmGetPacComb(), section));
}

std::optional<FileStatus> status_of(al_stream& stream, const std::string& name, const char* area) {
    const std::optional<FileStatus> status = sfstat(stream);
    if (!status) {
        ShmTrace(1, "\tCan't stat %s\n", name.c_str());
        log_mesg(area, 0, "stream_fstat on %s failed with errno %d\n", name.c_str(), errno);
    }
    return status;
}

void* search_data_store(const std::string& name, const std::optional<FileStatus>& status, std::string_view context) {
    void* object = status ? sds_search(name, *status, context) : nullptr;
    ShmTrace(1, "\tsds_search returns %p\n", object);
    return object;
}

void* find_in_data_store(CachedFile& file, std::string_view context) {
    if (shm_is_detached()) return nullptr;
    ShmTrace(1, "ShmGetObject: StatBuffer %s filled\n", file.status ? "already" : "not yet");
    if (!file.status && file.stream) file.status = status_of(*file.stream, file.name, "ShmGetObject");
    return search_data_store(file.name, file.status, ShmHaveContext(file.name, context));
}

void* open_and_find_in_data_store(CachedFile& file, std::string_view context) {
    if (shm_is_detached()) return nullptr;
    if (!file.stream) {
        file.stream = sopen(file.name, "r");
        if (!file.stream) {
            ShmTrace(1, "\tCan't open %s\n", file.name.c_str());
            return nullptr;
        }
        file.name = sopen_last_name();
        ShmTrace(1, "\topen() returns %s\n", file.name.c_str());
    }
    return find_in_data_store(file, context);
}

void trace_lookup(const char* operation, const CachedFile& file, std::string_view section, std::string_view context) {
    if (trace_level() == 0) return;
    ShmTrace(1, "%s FN:'%s' SN:'%s' C:'%s'\n", operation, file.name.c_str(), std::string(section).c_str(),
             std::string(context).c_str());
}

/// The directory that holds a file, without those above it; a bare name stands for itself.
std::string_view package_directory(std::string_view file_name) {
    const size_t end = file_name.find_last_of(kPathSeparators);
    if (end == std::string_view::npos) return file_name;
    const std::string_view directory = file_name.substr(0, end);
    const std::string_view last = directory.substr(directory.find_last_of(kPathSeparators) + 1);
    return last.size() == 6 || last.size() == 7 ? last : "";
}

}  // namespace

void ShmTrace(int level, const char* format, ...) {
    if (trace_level() == 0 || trace_level() < level) return;
    const int saved_errno = errno;
    va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "shm: %s", vformatted(format, arguments).c_str());
    va_end(arguments);
    errno = saved_errno;
}

uint32_t ShmGetType() {
    std::optional<uint32_t>& type = cache_state().type;
    if (!type) type = type_from_settings();
    return *type;
}

uint32_t ShmGetVersion(const void* store) {
    return store ? static_cast<const ShmStoreHeader*>(store)->version : 0;
}

void ShmInitGlobals() {
    ShmTrace(1, "ShmInitGlobals\n");
    if (ShmIsNodes() && ShmLoadPossible()) shmInitNodeTable(cache_state().loader_allocator);
}

int ShmRemoveObject(std::string_view combination, std::string_view section, std::string_view path) {
    if (!ShmIsNodes() || shm_lock() != 0) return -1;
    const int removed = shmDeleteObject(combination, section, path);
    (void)shm_unlock();
    return removed;
}

void* ShmGetObject(CachedFile& file, std::string_view section, std::string_view context) {
    trace_lookup("ShmGetObject", file, section, context);
    return ShmIsSds() ? find_in_data_store(file, context) : find_node_by_section(section);
}

void* ShmGetObjectByFN(CachedFile& file, std::string_view context) {
    trace_lookup("ShmGetObjectByFN", file, {}, context);
    return ShmIsSds() ? find_in_data_store(file, context) : find_node_by_file(file.name, context);
}

void* ShmOpenAndGetObject(CachedFile& file, std::string_view section, std::string_view context) {
    trace_lookup("ShmOpenAndGetObject", file, section, context);
    if (ShmIsSds()) return open_and_find_in_data_store(file, context);
    if (al_first_separator(section) != std::string_view::npos) return find_node_by_file(std::string(section), context);
    return find_node_by_section(section);
}

void* ShmOpenAndGetObjectByFN(CachedFile& file, std::string_view context) {
    trace_lookup("ShmOpenAndGetObjectByFN", file, {}, context);
    return ShmIsSds() ? open_and_find_in_data_store(file, context) : find_node_by_file(file.name, context);
}

void* ShmSearchTssObject(std::string_view name, al_stream& file) {
    ShmTrace(1, "ShmSearchTssObject\n");
    const std::string path = below_root(name);
    if (ShmIsSds()) return search_data_store(path, status_of(file, path, "ShmSearchTssObject"), {});
    void* object = object_of(shmGetObjectByFN(path, {}));
    ShmTrace(1, "\tShmGetTssObject returns %p\n", object);
    return object;
}

bool ShmIsObjectTT(std::string_view file_name) {
    const std::string_view directory = package_directory(file_name);
    const std::string_view package = directory.substr(std::min<size_t>(1, directory.size()), 2);
    const bool is_tools = directory.find_first_of("ord") == 0 && (package == "tt" || package == "tl");
    ShmTrace(2, "ShmIsObjectTT(%.*s) returns %s\n", static_cast<int>(file_name.size()), file_name.data(),
             is_tools ? "TRUE" : "FALSE");
    return is_tools;
}

std::string_view ShmHaveContext(std::string_view file_name, std::string_view context) {
    if (ShmIsObjectTT(file_name)) context = {};
    const std::string_view shown = context.empty() ? "<None>" : context;
    ShmTrace(2, "  ShmHaveCOntext('%.*s')\n", static_cast<int>(shown.size()), shown.data());
    return context;
}

std::string ShmGetPacComb() {
    const std::string& combination = ShmLoadPossible() ? cache_state().loader_combination : user_record().pacc;
    ShmTrace(1, "\tShmGetPacComb returns %s\n", combination.c_str());
    return combination;
}

void ShmSetAlloc(ShmAllocator allocator) {
    ShmTrace(1, "ShmSetAlloc\n");
    cache_state().loader_allocator = allocator;
}

bool ShmLoadPossible() {
    return cache_state().loader_allocator != nullptr;
}

void ShmSetPacComb(std::string_view combination) {
    cache_state().loader_combination = combination;
    ShmTrace(1, "ShmSetPacComb %s\n", cache_state().loader_combination.c_str());
}

int ShmInitNodes(al_stream* load_table) {
    ShmTrace(1, "ShmInitNodes\n");
    if (!ShmIsNodes() || !ShmLoadPossible()) return 0;
    const std::optional<FileStatus> status = load_table ? sfstat(*load_table) : FileStatus{};
    if (!status) {
        ShmTrace(1, "\tCan't stat srddtab\n");
        log_mesg("ShmInitNodes", 0, "stream_fstat failed with errno %d\n", errno);
        return -1;
    }
    ShmTrace(1, "\tcall srddInitNodeArrays(%" PRId64 ")\n", status->size);
    srddInitNodeArrays(cache_state().loader_allocator, status->size);
    return 0;
}

int ShmAddObject(std::string_view combination, std::string_view name, std::string_view path, ShmObjectKind kind,
                 void* object, const FileStatus& status) {
    if (!ShmLoadPossible()) return kShmAddFailed;
    const std::string file = path.empty() ? below_root(name) : std::string(path);
    const std::string_view context = ShmHaveContext(file, combination);
    const int result =
        ShmIsSds() ? sds_add(cache_state().loader_allocator, file, status, object, context)
                   : shmAddObjectToShm(cache_state().loader_allocator, context, name, file, kind, object, status);
    ShmTrace(1, "\t%s(%s) returns %d\n", ShmIsSds() ? "sds_add" : "shmAddObjectToShm", file.c_str(), result);
    return result;
}

int ShmAddOrReplaceObject(std::string_view combination, std::string_view name, std::string_view path,
                          ShmObjectKind kind, void* object, const FileStatus& status) {
    const std::string file = path.empty() ? below_root(name) : std::string(path);
    ShmTrace(1, "ShmAddOrReplaceObject '%s' '%s'\n", std::string(name).c_str(), file.c_str());
    const int result = ShmAddObject(combination, name, file, kind, object, status);
    ShmTrace(1, "\tShmAddObject returns %d\n", result);
    if (result != kShmContextPresent || ShmIsStatic()) return result;

    const int changed =
        sds_change(cache_state().loader_allocator, file, status, object, ShmHaveContext(file, combination));
    ShmTrace(1, "\tsds_change(%s) returns %d\n", file.c_str(), changed);
    return changed == 0 ? kShmAddedAgain : kShmReplaceFailed;
}

std::optional<std::string> find_object_file(std::string_view name) {
    PathContext candidates("_find_object", "F_OBJ:" + std::string(name));
    while (const std::optional<std::string> path = candidates.next()) {
        if (sopen(*path, "r")) return sopen_last_name();
    }
    return std::nullopt;
}

}  // namespace tarv
