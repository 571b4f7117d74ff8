// The data dictionary of a process: tables and domains by name, read from their files at first use.
// Every lookup sees only the records of the current dictionary version (see mode.h).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "db/dictionary/domain.h"
#include "db/dictionary/mode.h"
#include "db/dictionary/table.h"

namespace tarv {

/// Starts an empty dictionary in the process's own memory. Nothing else here works before it.
/// Records of an earlier dictionary stay valid.
void init_local_dd();

/// The table, loaded now if need be. Null with E_QDM_NO_DD when it has no file, with E_QDM_DD_CORRUPT and a logged
/// reason when its file is faulty, and without an error number for a text that is not a table name.
const qpd_table* qpd_get_table(std::string_view name);
/// The same for the table that `text` begins with.
const qpd_table* qpd_table_by_name(std::string_view text);
/// The column of a full name; loads its table.
const qpd_column* qpd_get_field(std::string_view field_name);

/// A loaded table with the references into it: links[i] belongs to table->to_refs[i], and is null while the
/// referencing table is not loaded.
struct qpd_table_entry {
    const qpd_table* table = nullptr;
    std::vector<const qpd_ref_from*> links;
};

// These never read a file.
const qpd_table_entry* qpd_lookup_dd(std::string_view name);
const qpd_table* qpd_lookup_table(std::string_view name);
const qpd_ref_from* qpd_find_ref_from(std::string_view field_name);
std::span<const qpd_ref_from* const> qpd_to_ref_links(std::string_view table_name);

/// The domain file of the package that `name` begins with, loaded now if need be. For a package without a file the
/// first call gives null, and later ones an empty record.
const qpd_domain_file* qpd_get_domain(std::string_view name);
/// The same if it is loaded already.
const qpd_domain_file* qpd_domain_path(std::string_view package);

/// The domain of a qualified name: a package code and then the name.
const qpd_domain* qpd_lookup_domain(std::string_view qualified_name);
const qpd_domain* qpd_lookup_domain_cached(std::string_view qualified_name);
/// The loaded file, of either version, that holds the domain; null for the domains of the pseudo columns.
const qpd_domain_file* qpd_domain_file_of(const qpd_domain& domain);
/// The qualified name of a domain that a loaded file holds; else the empty text.
std::string qpd_table_names(const qpd_domain& domain);

/// What the reporter hears after each load.
struct DictionaryLoad {
    enum Kind : char { kDomainFile = 'd', kTable = 't' };
    Kind kind;
    std::string file_name;  // "dtc.pd", "dtccom001"
    bool from_shared_memory;
    size_t allocated;  // bytes
};
void qpd_set_load_report(std::function<void(const DictionaryLoad&)> reporter);

}  // namespace tarv
