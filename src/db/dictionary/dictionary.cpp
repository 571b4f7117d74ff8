/*
 * Finds tables and domain files, first among the records of the store, then in shared memory, then
 * on disk. A table is loaded when it is first asked for, and then connected in both directions
 * with the tables already loaded, so that it can be followed to the columns that refer to it. The
 * table lookups that do not load see only entries that are complete, whereas qpd_lookup_domain
 * does load; its variant for cached domains does not. Records are kept per dictionary version, and
 * the version set in the store at the time of a call decides which are searched.
 */
#include "db/dictionary/dictionary.h"

#include <algorithm>
#include <cstdio>

#include "db/common/errors.h"
#include "db/dictionary/domain_file.h"
#include "db/dictionary/dump.h"
#include "db/dictionary/shared_table.h"
#include "db/dictionary/store.h"
#include "db/dictionary/table_file.h"
#include "env/files/file_names.h"
#include "env/log/log.h"
#include "env/texts/error_texts.h"
#include "env/users/user_record.h"
#include "ipc/object_cache.h"

namespace tarv {
namespace {

bool tracing(uint32_t bit) {
    return (user_record().debug_level & bit) != 0;
}

/// Names come from programs and from drivers, and must not be able to steer the search for a file.
bool fits_file_name(std::string_view name) {
    // Among the characters refused is the semicolon, which find_table itself puts between two file
    // names.
    return std::ranges::all_of(name, [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

std::optional<CachedFile> open_file(const std::string& logical_name) {
    StreamPtr stream = sopen("{nofdlog}" + logical_name, "r");
    if (!stream) return std::nullopt;
    // Keeps the name of the file that was really opened, not the one asked for: read_table tells
    // from it whether the .new file was found.
    return CachedFile{sopen_last_name(), std::move(stream)};
}

void report_load(DictionaryStore& store, DictionaryLoad::Kind kind, std::string file_name, bool shared) {
    // Taken before the test for a reporter, so that the count is taken in either case.
    const size_t allocated = store.memory.take_count();
    if (store.reporter) store.reporter({kind, std::move(file_name), shared, allocated});
}

// Unlike find_table, this does not fall back from the .new file to the plain one; find_domain in
// the column reader does that by switching the version. The file is opened even if shared memory
// then supplies the record, because the lookup there takes the opened file.
const qpd_domain_file* load_domain_file(DictionaryStore& store, const std::string& package) {
    const bool is_new = store.version == DictionaryVersion::kNew;
    const std::string file_name = "d" + package + ".pd";
    std::optional<CachedFile> file;
    if (fits_file_name(package)) file = open_file("F_BRDD:" + file_name + (is_new ? ".new" : ""));
    if (!file) return nullptr;

    // The result is not needed: the call makes the count that report_load takes start here.
    store.memory.take_count();
    const auto* record = static_cast<const qpd_domain_file*>(ShmGetObjectByFN(*file, ShmGetPacComb()));
    const bool shared = record != nullptr;
    if (!shared) {
        const std::optional<std::string> text = file->stream ? sread_all(*file->stream) : std::nullopt;
        if (!text) return nullptr;
        SourceFile source(file->name, *text);
        record = &qpd_read_domains(package, source);
        if (tracing(kTraceEnumerations)) qpd_dump_enums(*record);
    }
    if (tracing(kTraceDictionaryLoads)) {
        std::fprintf(stderr, "Domain dump %s load from %s\n", file->name.c_str(), shared ? "srdd" : "disk");
    }
    report_load(store, DictionaryLoad::kDomainFile, file_name, shared);
    return record;
}

const qpd_table* find_shared_table(CachedFile& file) {
    return find_current_version(static_cast<const qpd_shm_table*>(ShmOpenAndGetObjectByFN(file, ShmGetPacComb())));
}

/// A static cache is trusted without a look at the file.
const qpd_table* find_static_table(const std::string& logical_name) {
    if (!ShmIsStatic()) return nullptr;
    const std::optional<std::string> path = get_explode_fname("{nofdlog}" + logical_name);
    if (!path) return nullptr;
    // Has a name but no stream, since nothing has been opened.
    CachedFile file{*path};
    const qpd_table* const table = find_shared_table(file);
    if (table && tracing(kTraceDictionaryLoads)) {
        std::fprintf(stderr, "Table dump %s load from srdd (no disk check done)\n", file.name.c_str());
    }
    return table;
}

const qpd_table* read_table(DictionaryStore& store, const std::string& name, CachedFile& file) {
    const std::optional<std::string> text = file.stream ? sread_all(*file.stream) : std::nullopt;
    if (!text) {
        qdm_errno = E_QDM_NO_DD;
        return nullptr;
    }
    qpd_table& table = store.memory.make(qpd_table());
    table.name = name;
    table.mode = store.version;
    // Entered before the file is read, and not yet complete. A request for the same table during
    // the reading gets this record from qpd_get_table instead of starting a second load, while
    // complete_entry still hides it.
    store.current().tables[name].table = &table;

    SourceFile source(file.name, *text);
    const TableReading reading = qpd_read_table_file(table, source);
    // In the new version find_table may have opened the plain file for want of a .new one. That
    // counts as a new table only if it uses domains from new domain files; otherwise the entry is
    // taken out again and the caller gets null.
    const bool has_version =
        table.mode == DictionaryVersion::kPlain || file.name.ends_with(".new") || reading.uses_new_domains;
    if (reading.succeeded && has_version) return &table;
    // Removes the entry only; the record itself stays in the store's memory. A later request reads
    // the file again.
    store.current().tables.erase(name);
    return nullptr;
}

struct FoundTable {
    const qpd_table* table = nullptr;
    bool shared = false;
};

/// Shared memory holds only the plain version.
FoundTable find_table(DictionaryStore& store, const std::string& name) {
    const bool plain = store.version == DictionaryVersion::kPlain;
    const std::string logical_name = "F_BRDD:d" + name;
    if (const qpd_table* const table = plain ? find_static_table(logical_name) : nullptr) return {table, true};

    // For the new version the .new file is named first and the plain one after it.
    std::optional<CachedFile> file = open_file(plain ? logical_name : logical_name + ".new;" + logical_name);
    if (!file) {
        qdm_errno = E_QDM_NO_DD;
        return {};
    }
    const qpd_table* const shared = plain ? find_shared_table(*file) : nullptr;
    if (tracing(kTraceDictionaryLoads)) {
        std::fprintf(stderr, "Table dump %s load from %s\n", file->name.c_str(), shared ? "srdd" : "disk");
    }
    return {shared ? shared : read_table(store, name, *file), shared != nullptr};
}

// Finds a table of the current version that has been loaded completely, and loads nothing itself.
// An entry still being read counts as absent, as its references cannot be relied on yet.
DictionaryStore::Table* complete_entry(std::string_view name) {
    DictionaryStore* const store = dictionary_store();
    if (!store) return nullptr;
    const auto found = store->current().tables.find(name);
    return found != store->current().tables.end() && found->second.complete ? &found->second : nullptr;
}

std::span<const qpd_ref_from> references_of(std::string_view field_name) {
    if (field_name.size() <= kTableNameLength || field_name[kTableNameLength] != '.') return {};
    const qpd_table* const table = qpd_lookup_table(qpd_copy_table_name(field_name));
    if (!table) return {};
    // The binary search needs from_refs sorted by the proper name of the column. The answer is a
    // view into the table's record, with several references where one column has more than one.
    return std::ranges::equal_range(table->from_refs, column_name_proper(field_name), {},
                                    [](const qpd_ref_from& reference) { return reference.column->name_proper(); });
}

// The outgoing half of the connection: enters the new table's references in the tables they point
// to, as far as those are loaded. A slot of `links` belongs to the entry of to_refs with the same
// index, and the first reference to fill it stays.
void link_to_referenced_tables(const qpd_table& table) {
    for (const qpd_ref_from& reference : table.from_refs) {
        qpd_table_entry* const referenced = complete_entry(qpd_copy_table_name(reference.to));
        for (size_t i = 0; referenced && i < referenced->links.size(); ++i) {
            const bool is_this = referenced->table->to_refs[i].f_name == reference.from.view();
            if (is_this && !referenced->links[i]) referenced->links[i] = &reference;
        }
    }
}

// The incoming half: fills the new table's own slots from the tables that refer to it. A slot
// stays null while its referencing table is not loaded.
void link_from_referencing_tables(const DictionaryStore& store, qpd_table_entry& entry) {
    for (size_t i = 0; i < entry.links.size(); ++i) {
        const std::string_view field_name = entry.table->to_refs[i].f_name;
        // This can load further tables, which do the same in their turn. The recursion ends
        // because load_table marks an entry complete before linking, so a table reached again is
        // simply found. Loading may also fill slots of this entry, which is why they are tested
        // below.
        if (store.loads_referencing_tables && !qpd_table_by_name(field_name)) {
            log_mesg("DD", 0, "DD for %s not found", qpd_copy_table_name(field_name).c_str());
            // A missing referencing table does not make this load fail, so its error number must
            // not reach the caller.
            qdm_errno = 0;
        }
        // One column may reference several tables.
        for (const qpd_ref_from& reference : references_of(field_name)) {
            if (!entry.links[i] && qpd_copy_table_name(reference.to) == entry.table->name) entry.links[i] = &reference;
        }
    }
}

const qpd_table* load_table(DictionaryStore& store, const std::string& name) {
    const FoundTable found = find_table(store, name);
    if (!found.table) return nullptr;
    // The reference is held while linking loads more tables into the same container, which must
    // therefore keep references valid when entries are added.
    DictionaryStore::Table& entry = store.current().tables[name];
    entry.table = found.table;
    entry.links.resize(found.table->to_refs.size());
    // From here on other tables can find the entry, so table and links have to be set before.
    // Linking depends on it: references_of and complete_entry pass over incomplete entries.
    entry.complete = true;
    report_load(store, DictionaryLoad::kTable, "d" + name, found.shared);
    link_to_referenced_tables(*found.table);
    link_from_referencing_tables(store, entry);
    return found.table;
}

const qpd_domain* find_in(const qpd_domain_file* file, std::string_view qualified_name) {
    // For a name shorter than the package code substr would throw. qpd_get_domain returns no file
    // for such a name, so that call is not reached.
    return file ? file->find(qualified_name.substr(kPackageCodeLength)) : nullptr;
}

}  // namespace

const qpd_table* qpd_get_table(std::string_view name) {
    // A malformed name gives null without touching qdm_errno; a well-formed one that cannot be a
    // file name sets E_QDM_NO_DD below.
    if (name.size() != kTableNameLength || name.front() == ' ' || name.find('.') != std::string_view::npos) {
        return nullptr;
    }
    DictionaryStore* const store = dictionary_store();
    if (!store) {
        std::fputs("local_DD uninitialized (call init_local_dd)\n", stderr);
        return nullptr;
    }
    const auto& tables = store->current().tables;
    // The table may still be in the middle of its own reading. Failures are not remembered: a
    // table that was not found is searched for again at the next call.
    if (const auto found = tables.find(name); found != tables.end()) return found->second.table;
    // Such a store answers only from what has already been entered, and reads nothing on demand.
    if (store->fills_shared_memory) return nullptr;
    if (fits_file_name(name)) return load_table(*store, std::string(name));
    qdm_errno = E_QDM_NO_DD;
    return nullptr;
}

const qpd_table* qpd_table_by_name(std::string_view text) {
    return qpd_get_table(qpd_copy_table_name(text));
}

const qpd_column* qpd_get_field(std::string_view field_name) {
    const qpd_table* const table = qpd_is_field_name(field_name) ? qpd_table_by_name(field_name) : nullptr;
    return table ? qpd_find_column(*table, column_name_proper(field_name)) : nullptr;
}

const qpd_table_entry* qpd_lookup_dd(std::string_view name) {
    return complete_entry(name);
}

const qpd_table* qpd_lookup_table(std::string_view name) {
    const qpd_table_entry* const entry = qpd_lookup_dd(name);
    return entry ? entry->table : nullptr;
}

const qpd_ref_from* qpd_find_ref_from(std::string_view field_name) {
    const std::span<const qpd_ref_from> references = references_of(field_name);
    return references.empty() ? nullptr : &references.front();
}

// The view runs parallel to the table's to_refs and can hold nulls, for references whose table is
// not loaded.
std::span<const qpd_ref_from* const> qpd_to_ref_links(std::string_view table_name) {
    const qpd_table_entry* const entry = qpd_lookup_dd(table_name);
    return entry ? std::span(entry->links) : std::span<const qpd_ref_from* const>();
}

const qpd_domain_file* qpd_get_domain(std::string_view name) {
    DictionaryStore* const store = dictionary_store();
    if (!store || name.size() < kPackageCodeLength) return nullptr;
    const std::string package(name.substr(0, kPackageCodeLength));
    if (const qpd_domain_file* const loaded = qpd_domain_path(package)) return loaded;
    if (store->fills_shared_memory) return nullptr;

    const qpd_domain_file* const file = load_domain_file(*store, package);
    // A package without a file is entered as an empty one, so that the disk is searched once. This
    // call returns null for it, but later calls return the empty record; callers should be ready
    // for both.
    store->current().domain_files[package] =
        file ? file : &store->memory.make(qpd_domain_file{package, store->version, {}});
    return file;
}

const qpd_domain_file* qpd_domain_path(std::string_view package) {
    DictionaryStore* const store = dictionary_store();
    if (!store) return nullptr;
    const auto found = store->current().domain_files.find(package);
    return found != store->current().domain_files.end() ? found->second : nullptr;
}

const qpd_domain* qpd_lookup_domain(std::string_view qualified_name) {
    return find_in(qpd_get_domain(qualified_name), qualified_name);
}

const qpd_domain* qpd_lookup_domain_cached(std::string_view qualified_name) {
    return find_in(qpd_domain_path(qualified_name.substr(0, kPackageCodeLength)), qualified_name);
}

const qpd_domain_file* qpd_domain_file_of(const qpd_domain& domain) {
    const DictionaryStore* const store = dictionary_store();
    if (!store) return nullptr;
    for (const DictionaryStore::Records& records : store->records) {
        for (const auto& [package, file] : records.domain_files) {
            // Compares addresses, not names: several packages or versions may have a domain of
            // this name, and a copy of a domain is not found. The search goes through the loaded
            // files of all versions.
            if (file->find(domain.name) == &domain) return file;
        }
    }
    return nullptr;
}

// Gives the qualified name of the domain, its package code followed by its own name, or an empty
// text if no loaded file holds this very record.
std::string qpd_table_names(const qpd_domain& domain) {
    const qpd_domain_file* const file = qpd_domain_file_of(domain);
    return file ? file->package.str() + domain.name.str() : std::string();
}

}  // namespace tarv
