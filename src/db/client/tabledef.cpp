/*
 * Finds the servers that hold a table in a company and chooses the one to read from. A lookup
 * takes the specified definition or else the local file, finds the entry for the table, replaces
 * references to hosts by the slots in those hosts' files, and adds the audit server last. The
 * files are cached in one shared object, and the slots handed out are views into their entries, so
 * a cached file must not be dropped or replaced. Failures travel as results inside; some of the
 * outer functions turn them into an empty value and set `qdm_errno`.
 */
#include "db/client/tabledef.h"

#include <cstdio>
#include <map>
#include <ranges>

#include "db/client/audit_hosts.h"
#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/tabledef_file.h"
#include "db/protocol/audit_columns.h"
#include "env/users/user_record.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// The table of the transaction notifications, which is never audited itself.
constexpr std::string_view kNotificationTable = "ttaud110";

// The cache behind the lookups. Once `specified` is set it hides `local`, even if that was read
// earlier. `remote` is keyed by the address of the host's record, and holds a null pointer for a
// host whose file could not be read.
struct Definitions {
    std::unique_ptr<tabledef_file> specified;
    std::unique_ptr<tabledef_file> local;
    std::map<const qpd_server*, std::unique_ptr<tabledef_file>> remote;
};

Definitions& definitions() {
    // Held through a static reference, which runs no destructor of its own, so slots that callers
    // still hold are not cut off from their entries by static destruction.
    static Definitions& all = forgettable(*new Definitions);
    return all;
}

bool tracing() {
    return (user_record().debug_level & kTraceServers) != 0;
}

// A failed read leaves `local` null, so the next lookup tries again; a host's file, by contrast,
// is marked unreadable after one failure.
tabledef_file* main_file() {
    Definitions& all = definitions();
    if (all.specified) return all.specified.get();
    if (!all.local) all.local = tabledef_file::read({});
    return all.local.get();
}

tabledef_file* file_of_host(const qpd_server& host) {
    if (host.has(qpd_server::kUnreadable)) return nullptr;
    // Inserting into a map does not move its elements, so this reference stays good during the
    // read.
    std::unique_ptr<tabledef_file>& file = definitions().remote[&host];
    if (!file) file = tabledef_file::read(host.name);
    if (!file) mark_unreadable(host);
    return file.get();
}

/// The slot without the hosts at its head whose files cannot be read.
tabledef_slot usable_part(tabledef_slot slot) {
    // Only the head is tested: with h1 unreadable and h2 readable, {h1, h2} becomes {h2}, and
    // whatever follows h2 is not looked at. Afterwards a host at the head is known to have a
    // loaded file, which lets callers use file_of_host without a null check.
    while (!slot.empty() && slot.front()->has(qpd_server::kHost) && !file_of_host(*slot.front()))
        slot = slot.subspan(1);
    return slot;
}

// Expands an entry into the slots of all copies. A slot without a usable server fails the whole
// lookup, since leaving it out would silently drop one copy of the table. A host's file that has
// no entry for the table adds nothing, and slots taken from such a file are not expanded again.
std::optional<tabledef> tabledef_collect_slots(const tabledef_entry& entry, const TableName& table, Compnr compnr) {
    tabledef slots;
    for (const ServerAlternatives& alternatives : entry.slots) {
        const tabledef_slot slot = usable_part(alternatives);
        if (slot.empty()) return std::nullopt;
        if (!slot.front()->has(qpd_server::kHost)) {
            slots.push_back(slot);
        } else if (const tabledef_entry* const remote = file_of_host(*slot.front())->find(table, compnr)) {
            slots.insert(slots.end(), remote->slots.begin(), remote->slots.end());
        }
    }
    // Counted after expansion: two local slots and a host that brings eight give 10 and pass,
    // while a ninth from that host makes the lookup fail.
    if (slots.size() <= kMaxServerSlots) return slots;
    log_mesg("tabledef", 0, "More than %zu servers defined for table %s compnr %d", kMaxServerSlots, table.c_str(),
             compnr);
    return std::nullopt;
}

bool add_audit_slot(tabledef& slots, const TableName& table, Compnr compnr) {
    // Comes before the test whether auditing is in force, so audit servers named in the
    // definitions are removed from this table in either case.
    if (table == kNotificationTable) {
        std::erase_if(slots, [](tabledef_slot slot) { return slot.front()->is_audit(); });
        return true;
    }
    if (!auditcols_in_force() || audit_is_disabled() || !auditcols_table_audited(table, compnr)) return true;
    // The audit server needs a slot of its own: nine slots leave room for it, ten do not.
    if (slots.size() == kMaxServerSlots) {
        log_mesg("tabledef", 0,
                 "Cannot define audit server for table %s compnr %d (max. number of copy servers (%zu) exceeded)",
                 table.c_str(), compnr, kMaxServerSlots);
        return false;
    }
    const std::optional<std::string> host = qpd_audit_host(compnr);
    const tabledef_slot slot = host ? audit_server_slot(*host) : tabledef_slot();
    if (!slot.empty()) slots.push_back(slot);
    // An audited table without an audit server counts as a failure, so that it is not used
    // unaudited.
    return !slot.empty();
}

void trace_slots(const tabledef& slots, const TableName& table, Compnr compnr) {
    std::fprintf(stderr, "Driver(s) for %s%03d, total %zu:\n", table.c_str(), compnr, slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        // Servers printed with the same number are alternatives for one copy.
        for (const qpd_server* server : slots[i]) {
            std::fprintf(stderr, "[%zu] dr_type '%s' specs '%s' (type 0%o addr %p)\n", i + 1, server->name.c_str(),
                         server->specification.c_str(), server->flags, static_cast<const void*>(server));
        }
    }
    qpd_print_servers();
}

/// The read driver of one line for every company: the first slot marked for reading, else the first database.
tabledef_slot read_slot_of(const tabledef_entry& entry) {
    tabledef_slot first_database;
    for (const ServerAlternatives& alternatives : entry.slots) {
        const tabledef_slot slot = usable_part(alternatives);
        // A copy that cannot be reached is passed over here, whereas tabledef_collect_slots fails
        // on it.
        if (slot.empty()) continue;
        if (slot.front()->has(qpd_server::kPreferred)) return slot;
        if (first_database.empty() && !slot.front()->is_audit()) first_database = slot;
    }
    return first_database;
}

// Without a last entry for all companies, some company might have no entry at all, so there is no
// common answer. Otherwise each entry must lead to the same servers: company 100 on A and all
// companies on B gives an empty slot.
tabledef_slot common_read_slot(tabledef_file& file, std::string_view table) {
    const std::vector<const tabledef_entry*> entries = file.tabledef_collect_entries(table);
    if (entries.empty() || !entries.back()->is_for_all_companies()) return {};
    const tabledef_slot slot = read_slot_of(*entries.front());
    const auto agrees = [slot](const tabledef_entry* entry) { return same_slot(read_slot_of(*entry), slot); };
    return std::ranges::all_of(entries, agrees) ? slot : tabledef_slot();
}

/// Like the lookup of slots, this follows a reference to another host's file only once.
bool tabledef_table_on_server(tabledef_file& file, std::string_view table, const qpd_server& server, bool follow) {
    for (const tabledef_entry* entry : file.tabledef_collect_entries(table)) {
        for (const qpd_server* candidate : entry->slots | std::views::join) {
            // Comparing addresses is enough, as equal servers share one record.
            if (candidate == &server) return true;
            const auto remote = definitions().remote.find(candidate);
            // Consults only files that are already loaded and never reads one. The pointer is
            // tested too, because a failed read leaves a null one in the map.
            const bool loaded = follow && remote != definitions().remote.end() && remote->second;
            if (loaded && tabledef_table_on_server(*remote->second, table, server, false)) return true;
        }
    }
    return false;
}

DbResult<tabledef_slot> read_slot(std::string_view table, Compnr compnr) {
    const DbResult<tabledef> slots = qpd_get_tabledef(table, compnr);
    if (!slots) return DbFailure{slots.error()};
    // Slots exist at this point, so an empty answer means that they are all audit servers.
    const tabledef_slot slot = qpd_read_slot_of(*slots);
    if (!slot.empty()) return slot;
    return c_failure(E_QDM_NO_SERVER, "server_spec", "No ReadDriver defined for '%s%03d'", TableName(table).c_str(),
                     compnr);
}

}  // namespace

// Nothing means that the definitions could not be read or used; an empty list means that they have
// no servers for this table and company.
std::optional<tabledef> qpd_get_tabledef_servers(std::string_view table, Compnr compnr) {
    tabledef_file* const file = main_file();
    if (!file) return std::nullopt;
    const tabledef_entry* const entry = file->find(table, compnr);
    return entry ? tabledef_collect_slots(*entry, table, compnr) : tabledef();
}

DbResult<tabledef> qpd_get_tabledef(std::string_view table, Compnr compnr) {
    const TableName name = table;
    std::optional<tabledef> slots = qpd_get_tabledef_servers(name, compnr);
    if (!slots) {
        return c_failure(E_QDM_NO_SERVER, "tabledef", "could not read tabledef for t%s%03d", name.c_str(), compnr);
    }
    // Runs before the test for an empty list, so an audited table with no other server still
    // succeeds, with one slot. Asking for its read slot then fails in read_slot.
    if (!add_audit_slot(*slots, name, compnr)) return DbFailure{E_QDM_NO_SERVER};
    if (tracing()) trace_slots(*slots, name, compnr);
    if (!slots->empty()) return std::move(*slots);
    return c_failure(E_QDM_NO_SERVER, "server_spec", "no server defined for '%s%03d', cannot start driver",
                     name.c_str(), compnr);
}

/// The last slot marked for reading, else the first database.
tabledef_slot qpd_read_slot_of(const tabledef& slots) {
    // Searched from the end: of A preferred, B, and C preferred, C is chosen. Every slot must have
    // at least one server, as `front` is called unchecked.
    for (const tabledef_slot slot : slots | std::views::reverse) {
        if (slot.front()->has(qpd_server::kPreferred)) return slot;
    }
    const auto database = std::ranges::find_if(slots, [](tabledef_slot slot) { return !slot.front()->is_audit(); });
    return database != slots.end() ? *database : tabledef_slot();
}

// The query engines read the reason of an empty slot in `qdm_errno`.
tabledef_slot qpd_get_read_slot(std::string_view table, Compnr compnr) {
    const DbResult<tabledef_slot> slot = read_slot(table, compnr);
    if (slot) return *slot;
    // Set on failure only, so callers must look at the slot before they read the error.
    qdm_errno = slot.error();
    return {};
}

const qpd_server* qpd_get_read_driver(std::string_view table, Compnr compnr) {
    const tabledef_slot slot = qpd_get_read_slot(table, compnr);
    return slot.empty() ? nullptr : slot.front();
}

// When all companies read through the same host, the question is put once more to that host's
// file, whose entries must agree as well. That file is loaded by then, because read_slot_of gives
// no host with an unreadable one.
tabledef_slot qpd_common_read_driver(std::string_view table) {
    tabledef_file* const file = main_file();
    const tabledef_slot slot = file ? common_read_slot(*file, table) : tabledef_slot();
    if (slot.empty() || !slot.front()->has(qpd_server::kHost)) return slot;
    return common_read_slot(*file_of_host(*slot.front()), table);
}

bool qpd_table_on_server(std::string_view table, const qpd_server& server) {
    if (server.is_audit()) return true;
    tabledef_file* const file = main_file();
    return file && tabledef_table_on_server(*file, table, server, true);
}

// A database built-in asks this, and the reason of a failure is the client's last error.
std::optional<std::string> qpd_audit_hosts_text(std::string_view table, Compnr compnr) {
    const DbResult<tabledef> slots = qpd_get_tabledef(table, compnr);
    if (!slots) {
        qdm_errno = slots.error();
        return std::nullopt;
    }
    std::vector<std::string_view> hosts;
    for (const tabledef_slot slot : *slots) {
        // A local view, since take_field shortens it: "h1!d" yields "h1", and a server without a
        // host yields "localhost". The views point into server records, which outlive the list.
        std::string_view name = slot.front()->name;
        if (!slot.front()->is_audit()) continue;
        hosts.push_back(slot.front()->has(qpd_server::kHostQualified) ? take_field(name, '!') : "localhost");
    }
    return join(hosts, ",");
}

void qpd_specify_server(std::string_view specification) {
    const std::string text(specification);
    // Replacing an earlier specification would destroy entries that slots already handed out still
    // point to.
    if (definitions().specified) {
        log_mesg("server_spec", 0, "Can't redefine server ('%s' ignored)", text.c_str());
        return;
    }
    definitions().specified = std::make_unique<tabledef_file>(specification);
    if (tracing()) std::fprintf(stderr, "Specified server: %s\n", text.c_str());
}

}  // namespace tarv
