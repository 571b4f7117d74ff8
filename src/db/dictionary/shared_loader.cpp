/*
 * Reads domain and table files into shared memory and publishes them in the object cache under the
 * name of the file that was opened. load_file does the opening and the checks for both kinds, then
 * hands over to load_domains or load_table. The two are tied by the addresses of domain records: a
 * table version remembers those it was built with, and is current only while lookups still give
 * the same ones. A dictionary must have been started first, or each load fails.
 */
#include "db/dictionary/shared_loader.h"

#include <algorithm>
#include <new>

#include "db/dictionary/domain_file.h"
#include "db/dictionary/shared_table.h"
#include "db/dictionary/store.h"
#include "db/dictionary/table_file.h"
#include "ipc/object_cache.h"

namespace tarv {
namespace {

/// Calls `load` with the open file, and with the package code or table name that its name holds.
template <typename Load>
int load_file(std::string_view name, size_t subject_length, Load load) {
    if (!dictionary_store() || name.size() <= subject_length || name.ends_with(".new")) return kShmAddFailed;
    CachedFile file{"{package=" + ShmGetPacComb() + "}F_BRDD:" + std::string(name)};
    file.stream = sopen(file.name, "r");
    if (!file.stream) return kShmAddFailed;
    file.name = sopen_last_name();
    file.status = sfstat(*file.stream);
    if (!file.status) return kShmAddFailed;
    try {
        return load(file, name.substr(1, subject_length));
    } catch (const std::bad_alloc&) {
        // Memory that the load took before it ran out stays in use, as RecordMemory frees nothing.
        return kShmAddFailed;
    }
}

int publish(const CachedFile& file, std::string_view section, ShmObjectKind kind, const void* record) {
    return ShmAddOrReplaceObject(ShmGetPacComb(), section, file.name, kind, const_cast<void*>(record), *file.status);
}

int load_domains(CachedFile& file, std::string_view package) {
    auto& loaded = dictionary_store()->current().domain_files;
    // The old entry has to go first, because emplace leaves an existing one as it is. If reading
    // the file then fails, the package is left without an entry.
    loaded.erase(std::string(package));
    if (const void* const present = ShmGetObjectByFN(file, ShmGetPacComb())) {
        loaded.emplace(package, static_cast<const qpd_domain_file*>(present));
        return kShmPresent;
    }
    const std::optional<std::string> text = sread_all(*file.stream);
    if (!text) return kShmAddFailed;
    SourceFile source(file.name, *text);
    const qpd_domain_file& record = qpd_read_domains(package, source);
    loaded.emplace(package, &record);
    return publish(file, package, ShmObjectKind::domains, &record);
}

std::vector<const qpd_domain_file*> domain_files_of(const qpd_table& table) {
    std::vector<const qpd_domain_file*> files;
    for (const qpd_column& column : table.columns) {
        const qpd_domain_file* const file = column.domain ? qpd_domain_file_of(*column.domain) : nullptr;
        if (file && std::ranges::count(files, file) == 0) files.push_back(file);
    }
    return files;
}

int load_table(CachedFile& file, std::string_view name) {
    auto* const chain = static_cast<qpd_shm_table*>(ShmGetObjectByFN(file, ShmGetPacComb()));
    // A table can be in the cache and still need loading, when a domain file it uses has been
    // replaced since.
    if (find_current_version(chain)) return kShmPresent;

    const std::optional<std::string> text = sread_all(*file.stream);
    if (!text) return kShmAddFailed;
    SourceFile source(file.name, *text);
    RecordMemory& memory = dictionary_store()->memory;
    qpd_table& table = memory.make(qpd_table());
    table.name = name;
    if (!qpd_read_table_file(table, source).succeeded) return kShmAddFailed;

    auto* const version = new (memory.allocate(sizeof(qpd_shm_table)))
        qpd_shm_table{.table = &table, .domain_files = memory.copy(domain_files_of(table))};
    if (!chain) return publish(file, name, ShmObjectKind::table, version);
    // The new version goes in behind the head, which stays the published object. Its own `next` is
    // set before it is linked, so a reader that follows the chain meanwhile doesn't lose the older
    // versions.
    version->next = chain->next.load();
    chain->next = version;
    return kShmAdded;
}

}  // namespace

// Domain files are compared by address, so a reloaded one outdates the tables built with the
// former record even if the contents are the same. A table without domain files is always current,
// and a null chain gives null.
const qpd_table* find_current_version(const qpd_shm_table* chain) {
    const auto is_current = [](const qpd_domain_file* file) { return qpd_get_domain(file->package) == file; };
    for (; chain; chain = chain->next) {
        if (std::ranges::all_of(chain->domain_files, is_current)) return chain->table;
    }
    return nullptr;
}

void qpd_init_shared_dd(std::function<void*(size_t size)> allocate) {
    start_dictionary(std::move(allocate)).fills_shared_memory = true;
}

int qpd_load_domain_file_into_shm(std::string_view name) {
    return load_file(name, kPackageCodeLength, load_domains);
}

int qpd_load_table_into_shm(std::string_view name) {
    return load_file(name, kTableNameLength, load_table);
}

}  // namespace tarv
