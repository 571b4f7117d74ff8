/*
 * Checks the references that child tables hold to parent tables and, with -r, rebuilds the
 * reference counters in the parent rows. add_parent collects the parents; run() then finds their
 * children, clears counters and empties undefined references where asked, and scans one child
 * after another with SQL. Each fetched key goes through a sorted array in its parent, which saves
 * repeated lookups and adds up the counts until write_counters stores them. A parent is finished
 * when pending, its number of references still to be scanned, has dropped to zero. all_finished()
 * must follow run(), as it closes the handles and reports cleared counters that were not
 * completed.
 */
#include "programs/tevrin/references.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "db/common/company_map.h"
#include "db/common/names.h"
#include "db/common/row_action.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "sql/client/extvar_conversion.h"
#include "sql/statement/statement.h"
#include "sql/wire/value_store.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"
#include "text/collation.h"
#include "util/strings.h"

namespace tarv {
namespace {

// The row count on the screen is redrawn after each 100 rows.
constexpr int kProgressRows = 100;
// write_counters commits when this many rows have been written, which bounds the size of one
// transaction.
constexpr int kWritesPerCommit = 101;
constexpr size_t kMostLogicalCompanies = 1000;
/// The counter write adds to what the row holds, so that the batches of a full key array add up.
constexpr uint32_t kAddCounters = kCounterIncrement | kUpdateCounter | kDeleteCounter;

// kept per key, so that a parent row found missing once is not looked up again while its entry
// stays in the array.
enum KeyState : uint8_t { kFound = 1, kUndefined = 2 };

// One distinct key of a parent with the counts gathered since the array was last written; for a
// missing parent row the counts stay 0.
struct KeyEntry {
    std::string key;
    int32_t refcntd = 0;
    int32_t refcntu = 0;
    KeyState state = kFound;
};

/// The parts of a key, a combined column's children or the column itself.
ColumnVector parts_of(const qpd_column& column) {
    if (column.combined()) return {column.children.begin(), column.children.end()};
    return {&column};
}

// Size of a key in bytes when its parts are laid end to end, the layout that compare_keys,
// key_filled and put_key cut up again.
size_t length_of(const ColumnVector& parts) {
    size_t length = 0;
    for (const qpd_column* part : parts) length += part->size;
    return length;
}

/// Orders keys by the primary key's parts; -1, 0 or 1.
int compare_keys(std::string_view a, std::string_view b, const ColumnVector& parts) {
    // Both keys must have the full length of the parts. For a part of 4 bytes and one of 9, the
    // first comparison takes bytes 0 to 3 and the second bytes 4 to 12.
    size_t at = 0;
    for (const qpd_column* part : parts) {
        const std::string_view x = a.substr(at, part->size);
        const std::string_view y = b.substr(at, part->size);
        at += part->size;
        int order = 0;
        switch (part->type) {
            case QDM_CHAR:
            case QDM_ENUM:
            case QDM_SHORT:
            case QDM_LONG:
            case QDM_DATE:
            case QDM_TIME:
            case QDM_LONG_U:
            case QDM_LONG_V:
            case QDM_BSET: {
                const int32_t p = get_integer(part->type, ConstRow(x));
                const int32_t q = get_integer(part->type, ConstRow(y));
                // Two comparisons instead of p - q, which could overflow for values far apart: 3
                // and 7 give 0 - 1 = -1.
                order = (p > q) - (p < q);
                break;
            }
            case QDM_FLOAT:
            case QDM_DOUBLE: {
                const double p = get_real(part->type, ConstRow(x));
                const double q = get_real(part->type, ConstRow(y));
                order = (p > q) - (p < q);
                break;
            }
            // Bytes, not the collation: two keys that the database tells apart stay apart here.
            case QDM_STRING:
            case QDM_MBSTRING: order = TSSmbs_collate_n(x, y, part->size, TextOrder::kBytes); break;
            // compare may return any positive or negative number, so the result is brought to -1,
            // 0 or 1.
            case QDM_RAW: order = x.compare(y) < 0 ? -1 : (x.compare(y) > 0 ? 1 : 0); break;
            default:
                log_mesg(LogArea("tevrin"), kLogFile, "Unknown type in ref_compare_keys %s : 0%o\n", part->name.c_str(),
                         part->type);
        }
        // The first part that differs decides, so the leading parts weigh most in the order of the
        // array.
        if (order != 0) return order;
    }
    return 0;
}

/// Whether any part of the key is filled: not 0, not blank, not zero bytes.
bool key_filled(std::string_view key, const ColumnVector& parts) {
    size_t at = 0;
    // One filled part is enough: the number 0 with a blank string is an empty key, the number 0
    // with "A" is a filled one.
    for (const qpd_column* part : parts) {
        const std::string_view value = key.substr(at, part->size);
        at += part->size;
        if (is_integer_type(part->type) && get_integer(part->type, ConstRow(value)) != 0) return true;
        if (is_real_type(part->type) && get_real(part->type, ConstRow(value)) != 0) return true;
        if (is_string_type(part->type) && value.find_first_not_of(' ') != std::string_view::npos) return true;
        if (part->type == QDM_RAW && value.find_first_not_of('\0') != std::string_view::npos) return true;
    }
    return false;
}

// The result of the close is dropped here. Where it has to be reported, as in prepare and
// finish_parents, the handle is released first and closed by hand.
struct HandleCloser {
    void operator()(dbc_table_handle* handle) const {
        KeepQdmErrno keep;
        c_close_cursor_list(*handle);
    }
};
using Handle = std::unique_ptr<dbc_table_handle, HandleCloser>;

}  // namespace

// A referenced table in one company with everything the run gathers for it. Some fields last for
// the whole run; references, scanned, scan_physical and marked belong to the child that is being
// scanned.
struct Parent {
    const qpd_table* table = nullptr;
    Compnr compnr = 0;
    Compnr scan_physical = 0;  // of the company being scanned
    ColumnVector key_parts;
    size_t key_length = 0;
    // Taken references in the table's to_refs that no scan has dealt with yet. A child without a
    // dictionary is counted too and never subtracted, so such a parent does not become done.
    int pending = 0;
    // Sorted by compare_keys and free of equal keys; the binary search in count_key depends on
    // both.
    std::vector<KeyEntry> keys;
    // Opened for the first child that needs it and kept open over later children until the parent
    // is done.
    Handle handle;
    std::vector<const qpd_ref_from*> references;  // of the child being scanned
    int32_t scanned = 0;
    int32_t hits = 0;
    bool marked = false;
    bool done = false;
    // Cleared without done means that the rows do not hold their full counts; all_finished looks
    // for exactly this.
    bool cleared = false;
    std::string missing_child;  // a referencing table without a dictionary: the counters stay as they are

    // Company 1 of ttadv100 is written as ttadv100001.
    std::string name() const { return formatted("%s%03d", table->name.c_str(), compnr); }
};

// A referencing table in one company. It is listed once, however many parents it has; parents is
// filled by assign_references just before the scan and emptied after it.
struct Child {
    const qpd_table* table = nullptr;
    Compnr compnr = 0;
    std::vector<Parent*> parents;
};

/// One selected reference of a child scan: where its key lies in the fetched values.
struct Selected {
    Parent* parent = nullptr;
    const qpd_ref_from* reference = nullptr;
    ColumnVector parts;
    // Index of the first part in the select list: after a reference with two parts, the next one
    // starts at 2.
    size_t first_column = 0;
};

struct ReferenceRun::State {
    // Held by pointer, so that the Parent* kept in children and selections stay valid while the
    // vector grows.
    std::vector<std::unique_ptr<Parent>> parents;
    std::vector<Child> children;
    StreamPtr undefined;
    // The reference whose heading was written last to the file of undefined keys.
    const qpd_ref_from* last_undefined = nullptr;
    bool failed = false;

    Parent* find_parent(std::string_view table, Compnr compnr) {
        for (const auto& parent : parents) {
            if (parent->table->name.view() == table && parent->compnr == compnr) return parent.get();
        }
        return nullptr;
    }
};

// One object for the whole program: main.cpp fills it before the run, and the functions here read
// it.
TevrinSettings& tevrin_settings() {
    static TevrinSettings settings;
    return settings;
}

// A reference is left alone when it is switched off or of the unchecked kind.
bool tevrin_handles(ReferenceMode mode) {
    return (mode.bits & ReferenceMode::kSwitchedOff) == 0 && mode.kind() != ReferenceMode::kNotChecked;
}

// The mask takes out bits 5 to 7, and all three must match: 0x24 & 0xe0 is 0x20 and counts, while
// 0x64 gives 0x60 and does not.
bool tevrin_counts_down(ReferenceMode mode) {
    return (mode.bits & 0xe0) == 0x20;
}

// The same test on bits 2 to 4: 0x24 & 0x1c is 4 and counts, so a single mode may count in both
// counters.
bool tevrin_counts_up(ReferenceMode mode) {
    return (mode.bits & 0x1c) == 4;
}

namespace {

/// Whether the run takes the reference: counted ones, or with -c every handled one.
bool takes(ReferenceMode mode) {
    // The same test is used for to_refs and for from_refs. It has to be, because pending is
    // counted from the one and lowered by the other.
    if (!tevrin_handles(mode)) return false;
    return tevrin_settings().check || tevrin_counts_down(mode) || tevrin_counts_up(mode);
}

// A null result has already been reported here; the caller has just to stop.
Handle open_handle(const qpd_table& table, Compnr compnr) {
    Handle handle(qdm_open(table.name.view(), compnr, Row{}, tevrin_settings().trans_id));
    if (!handle) qdm_print("Error %d for qdm_open on %s%03d\n", qdm_errno, table.name.c_str(), compnr);
    return handle;
}

int commit() {
    return c_exec_flags(D_COMMIT, tevrin_settings().trans_id);
}

/// The values of the key in a row, as the key array holds them.
std::string key_of(const ColumnVector& parts, ConstRow row) {
    std::string key;
    for (const qpd_column* part : parts) key += part->value(row);
    return key;
}

// The reverse of key_of. The key must be as long as the parts together, or the substr calls would
// cut short or throw.
void put_key(const ColumnVector& parts, std::string_view key, Row row) {
    size_t at = 0;
    for (const qpd_column* part : parts) {
        copy_bytes(ConstRow(key.substr(at, part->size)), part->place(row));
        at += part->size;
    }
}

}  // namespace

ReferenceRun::ReferenceRun() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
ReferenceRun::~ReferenceRun() = default;

// A table without a dictionary, without taken references or already in the list is skipped with
// true, since none of these should end the run.
bool ReferenceRun::add_parent(std::string_view name, Compnr compnr) {
    const qpd_table* const table = qpd_get_table(name);
    if (!table) {
        qdm_print("No DD found for %.*s\n", static_cast<int>(name.size()), name.data());
        return true;
    }
    const bool referenced = std::ranges::any_of(table->to_refs, [](const qpd_ref_to& to) { return takes(to.flag); });
    // The search by table and company also ends the recursion below when tables refer to each
    // other in a circle or to themselves.
    if (!referenced || state_->find_parent(table->name.view(), compnr)) return true;
    auto parent = std::make_unique<Parent>();
    parent->table = table;
    parent->compnr = compnr;
    const ColumnList primary = qpd_index_parts(*table, kPrimaryIndex);
    parent->key_parts.assign(primary.begin(), primary.end());
    parent->key_length = length_of(parent->key_parts);
    // Stored before its own references are followed, so that a circle leading back to this table
    // finds it in the list.
    state_->parents.push_back(std::move(parent));
    // With -s the tables that this one refers to are not added. Without -r and -c nothing is
    // scanned, so there is no use for them either.
    if (tevrin_settings().single || (!tevrin_settings().repair && !tevrin_settings().check)) return true;
    for (const qpd_ref_from& reference : table->from_refs) {
        if (!takes(reference.flag)) continue;
        const std::string referenced_table(qpd_copy_table_name(reference.to).view());
        compnr_load_map();
        // The rows of the referenced table lie in the physical company that its map gives for this
        // one, and that is the company to be checked.
        const Compnr physical =
            static_cast<Compnr>(compnr_log_to_phys(compnr_find_map(referenced_table), static_cast<int16_t>(compnr)));
        if (!add_parent(referenced_table, physical)) return false;
    }
    return true;
}

namespace {

/// The work of the run after the parents are known.
class Scan {
public:
    // Works directly on the state of the ReferenceRun and must not outlive it.
    explicit Scan(ReferenceRun::State& state) : state_(state) {}

    bool collect_children() {
        for (const auto& parent : state_.parents) {
            for (const qpd_ref_to& to : parent->table->to_refs) {
                if (!takes(to.flag)) continue;
                const std::string child_name(qpd_copy_table_name(to.f_name).view());
                const qpd_table* const child = qpd_get_table(child_name);
                // Raised per reference, not per child: a child that refers twice to this parent
                // adds 2 to pending but is listed once.
                ++parent->pending;
                if (!child) {
                    parent->missing_child = child_name;
                    continue;
                }
                // Two parents in the same company share the child, and a single scan then serves
                // both.
                const auto same = [&](const Child& known) {
                    return known.table == child && known.compnr == parent->compnr;
                };
                if (std::ranges::none_of(state_.children, same))
                    state_.children.push_back({.table = child, .compnr = parent->compnr});
            }
        }
        return true;
    }

    /// With -r the counters are cleared, unless a child has no dictionary: then they stay as they are. With -c the
    /// other children are checked all the same.
    bool prepare_parents() {
        for (const auto& parent : state_.parents) {
            if (!parent->missing_child.empty()) {
                if (tevrin_settings().repair) {
                    qdm_print("%s: table %s has no dictionary; the reference counters are left as they are\n",
                              parent->name().c_str(), parent->missing_child.c_str());
                } else {
                    qdm_print("%s: table %s has no dictionary; its references are not checked\n",
                              parent->name().c_str(), parent->missing_child.c_str());
                }
            }
            if (!prepare(*parent)) return false;
        }
        return true;
    }

    void check_children() {
        for (Child& child : state_.children) {
            qdm_stop_check();
            // Done right before each scan and not once for all, because it depends on which
            // parents are done and fills lists that belong to one child at a time.
            assign_references(child);
            // With no parent left to serve, the table is not read at all.
            if (!child.parents.empty()) check_child(child);
            for (Parent* parent : child.parents) {
                if (parent->done) parent->keys = {};
            }
        }
    }

private:
    // False ends the whole run. On an early return the Handle closes the table by itself.
    bool prepare(Parent& parent) {
        Handle handle = open_handle(*parent.table, parent.compnr);
        if (!handle) return false;
        // The counters are cleared first, then the references nullified.
        if (tevrin_settings().repair && parent.missing_child.empty()) {
            // Work still open is committed before the counters are cleared; if that fails, nothing
            // has been cleared yet.
            if (commit() != 0) return false;
            // Seven blanks, one step back and a star: the count column shows a star at its right
            // edge, as clearing gives no row count.
            qdm_print("%s Z %20s %7s\b*\n", parent.name().c_str(), "", "");
            int32_t argument = 0;
            if (c_check_compnr(*handle, T_CLREF, argument, parent.compnr) != 0) {
                qdm_print(" Clear reference counters error %d on table %s\n", qdm_errno, parent.name().c_str());
                // A table that does not exist has no counters to clear, so the run goes on.
                // cleared stays false, and all_finished does not report this parent.
                return qdm_errno == E_QDM_NO_TABLE;
            }
            parent.cleared = true;
        }
        if (tevrin_settings().nullify) {
            qdm_print("%s N %20s %7s", parent.name().c_str(), "", "");
            if (!nullify(parent, *handle)) return false;
        }
        // Released so that the result of the close can be tested; the deleter would drop it, and
        // without the release it would close the handle twice.
        dbc_table_handle* const closed = handle.release();
        if (c_close_cursor_list(*closed) != 0) {
            qdm_print("Error %d for qdm_close on %s\n", qdm_errno, parent.name().c_str());
            return false;
        }
        return true;
    }

    /// The references of the table that may be empty, and whose parent row is missing, are emptied.
    bool nullify(Parent& table, dbc_table_handle& handle) {
        // One reference to be tested, with a handle of its own on the parent table, since the
        // handle of the scanned table keeps the position in the scan.
        struct Target {
            const qpd_ref_from* reference;
            ColumnVector parts;
            Handle parent;
            Compnr compnr;
        };
        std::vector<Target> targets;
        compnr_load_map();
        for (const qpd_ref_from& reference : table.table->from_refs) {
            // Other kinds may not be empty, so emptying them would not make them valid.
            if (reference.flag.kind() != ReferenceMode::kCheckedWhenFilled) continue;
            const std::string parent_name(qpd_copy_table_name(reference.to).view());
            if (!qpd_get_field(reference.to.view())) {
                qdm_print("Column %s not defined\n", reference.to.c_str());
                continue;
            }
            const qpd_table* const parent = qpd_get_table(parent_name);
            const Compnr compnr = static_cast<Compnr>(
                compnr_log_to_phys(compnr_find_map(parent_name), static_cast<int16_t>(table.compnr)));
            Handle opened = parent ? open_handle(*parent, compnr) : nullptr;
            if (!opened) return false;
            targets.push_back({&reference, parts_of(*reference.column), std::move(opened), compnr});
        }
        if (targets.empty()) {
            // Ends the line that prepare has begun, as there will be no row count to complete it.
            qdm_print("\n");
            return true;
        }
        int32_t rows = 0;
        constexpr int32_t kRowsPerCommit = 101;
        // The first pass reads the first row, each later one the next, with locks because the row
        // may be rewritten. A read that fails ends the loop.
        for (int command = DB_FIRST_LOCKED;; command = DB_NEXT_LOCKED) {
            qdm_stop_check();
            // Tested before the read: the first commit comes when 100 rows have been read (101 %
            // 101 is 0), the next at 201.
            if ((rows + 1) % kRowsPerCommit == 0 && commit() != 0) return false;
            if (c_check_command(handle, command, 0, table.compnr) != 0) {
                // End of file at the first read is just an empty table and gets no message.
                if (qdm_errno != E_QDM_END_OF_FILE && command == DB_FIRST_LOCKED)
                    qdm_print("Read FIRST error %d on table %s\n", qdm_errno, table.table->name.c_str());
                break;
            }
            // Seven backspaces take the cursor back over the old number, which is seven characters
            // wide as well.
            if (++rows % kProgressRows == 0) qdm_print("\b\b\b\b\b\b\b%7d", rows);
            bool changed = false;
            // The |= evaluates the call for each target, even when the row has already changed, so
            // that one update stores all emptied references of the row.
            for (Target& target : targets)
                changed |= nullify_reference(target.reference, target.parts, *target.parent, target.compnr, handle.row);
            if (changed && c_check_command(handle, DB_UPDATE, 0, table.compnr) != 0)
                qdm_print("Rewrite failed error %d\n", qdm_errno);
        }
        qdm_print("\b\b\b\b\b\b\b%7d\n", rows);
        return commit() == 0;
    }

    /// Whether the row's reference was emptied.
    bool nullify_reference(const qpd_ref_from* reference, const ColumnVector& parts, dbc_table_handle& parent,
                           Compnr compnr, Row row) {
        const std::string key = key_of(parts, row);
        // An empty reference points to no row, so there is nothing to look up.
        if (!key_filled(key, parts)) return false;
        const ColumnList parent_parts = qpd_index_parts(*parent.table, kPrimaryIndex);
        // The key is built from the child's parts and laid into the parent's primary key, so the
        // two must agree in order and size.
        put_key({parent_parts.begin(), parent_parts.end()}, key, parent.row);
        if (c_check_command(parent, DB_EQ, 0, compnr) == 0) return false;
        // Just the answer that there is no such row proves the reference undefined. After any
        // other error it is left as it is, or valid data would be lost.
        if (qdm_errno != E_QDM_NO_RECORD) {
            qdm_print("Read error %d for DB_EQ on table %.*s\n", qdm_errno, static_cast<int>(kTableNameLength),
                      parent.table->name.c_str());
            return false;
        }
        // Formatted before the loop below overwrites the values.
        if (tevrin_settings().show_nullified) {
            std::string values;
            for (const qpd_column* part : parts) values += " " + c_format_value(*part, part->value(row));
            qdm_print("Nullify [%s->%s]%s\n", reference->from.c_str(), reference->to.c_str(), values.c_str());
        }
        for (const qpd_column* part : parts) {
            const Row place = part->place(row);
            // Blanks for strings and zero bytes for the rest are what key_filled takes for empty,
            // so a later check skips the reference. Just the row in memory changes here; nullify
            // writes it.
            if (is_string_type(part->type)) {
                std::ranges::fill(place, ' ');
            } else {
                std::ranges::fill(place, '\0');
            }
        }
        return true;
    }

    // Collects the child's references per parent and lists each parent that has at least one. A
    // reference to a table that is not among the parents is passed over.
    void assign_references(Child& child) {
        for (const qpd_ref_from& reference : child.table->from_refs) {
            if (!takes(reference.flag)) continue;
            Parent* const parent = state_.find_parent(qpd_copy_table_name(reference.to).view(), child.compnr);
            if (!parent) continue;
            // The parent was finished because its to_refs announced no more references, yet this
            // child has another one in its from_refs: the two dictionaries disagree.
            if (parent->done) {
                qdm_print("ERROR for parent :%s child :%s, corrupt dd's\n", parent->table->name.c_str(),
                          child.table->name.c_str());
                continue;
            }
            // Counters that were not cleared are not written either: there is no need to count.
            if (!parent->missing_child.empty() && tevrin_settings().repair) continue;
            // An empty list means the first reference of this child to the parent, so the parent
            // is entered in child.parents once.
            if (parent->references.empty()) {
                parent->keys.reserve(static_cast<size_t>(std::max(tevrin_settings().key_buffer, 1)));
                child.parents.push_back(parent);
            }
            parent->references.push_back(&reference);
        }
    }

    void check_child(Child& child) {
        for (Parent* parent : child.parents) {
            // The handle may still be open from an earlier child of the same parent.
            if (parent->handle) continue;
            parent->handle = open_handle(*parent->table, parent->compnr);
            // The parents stay unfinished; cleared counters that are never written are reported at the end.
            if (!parent->handle) {
                release(child);
                return;
            }
        }
        // A scan that fails has said so; its parents are finished with what it counted.
        (void)scan_child(child);
        finish_parents(child);
    }

    /// A child whose parents cannot all be opened leaves them unfinished: they keep waiting for it.
    void release(Child& child) {
        for (Parent* parent : child.parents) {
            // pending is not lowered here, so these parents cannot become done, whatever later
            // children add.
            parent->references.clear();
            parent->keys.clear();
        }
        child.parents.clear();
    }

    std::vector<Compnr> company_list(const Child& child) {
        compnr_load_map();
        // The child's own company comes first, so the list is never empty unless it is given up
        // below; scan_child reads an empty list as that case.
        std::vector<Compnr> companies{child.compnr};
        const auto add = [&](int16_t compnr) {
            if (std::ranges::count(companies, static_cast<Compnr>(compnr)) == 0)
                companies.push_back(static_cast<Compnr>(compnr));
        };
        for (Parent* parent : child.parents) {
            const compnr_map& map = compnr_find_map(parent->table->name.view());
            const int16_t physical = compnr_log_to_phys(map, static_cast<int16_t>(child.compnr));
            // Remembered for scan_child, which compares it with the physical company that this
            // parent has for each scanned company.
            parent->scan_physical = static_cast<Compnr>(physical);
            add(physical);
            const std::span<const int16_t> logicals = compnr_phys_to_log(map, physical);
            if (logicals.size() > kMostLogicalCompanies) {
                qdm_print("Number of logical companies (%d) exceed maximum (%d)\n", static_cast<int>(logicals.size()),
                          static_cast<int>(kMostLogicalCompanies));
                return {};
            }
            // Child rows in each logical company that shares the parent's physical one refer to
            // the same parent rows, so they all have to be counted.
            for (const int16_t logical : logicals) add(logical);
        }
        return companies;
    }

    int scan_child(Child& child) {
        const std::vector<Compnr> companies = company_list(child);
        if (companies.empty()) {
            if (tevrin_settings().legacy) {
                qdm_print("%s%03d not checked\n", child.table->name.c_str(), child.compnr);
                return -1;
            }
            return 0;
        }
        const compnr_map& own_map = compnr_find_map(child.table->name.view());
        for (const Compnr compnr : companies) {
            // A company that is mapped to another one has no child rows of its own. If 1 and 2
            // both map to 1, company 2 is skipped and the rows are counted once.
            if (compnr_log_to_phys(own_map, static_cast<int16_t>(compnr)) != compnr) continue;
            std::vector<Parent*> marked;
            for (Parent* parent : child.parents) {
                const int16_t physical =
                    compnr_log_to_phys(compnr_find_map(parent->table->name.view()), static_cast<int16_t>(compnr));
                // With a scan_physical of 1, a company that this parent's map sends to 5 belongs
                // to other parent rows, and the parent is left out for it.
                parent->marked = physical == parent->scan_physical;
                if (parent->marked) marked.push_back(parent);
            }
            if (marked.empty()) continue;
            // Grouping needs a statement per reference, since each has its own columns to group
            // by. Without it, one statement fetches the keys of all references in a single pass
            // over the table.
            if (tevrin_settings().use_group_by != 0) {
                for (Parent* parent : marked) {
                    for (const qpd_ref_from* reference : parent->references) {
                        if (run_statement(child, compnr, {{parent, reference}}, true) != 0) return -1;
                    }
                }
            } else {
                std::vector<std::pair<Parent*, const qpd_ref_from*>> selected;
                for (Parent* parent : marked) {
                    // References of one parent end up next to each other; count_row relies on that
                    // to count a row once per parent.
                    for (const qpd_ref_from* reference : parent->references) selected.emplace_back(parent, reference);
                }
                if (run_statement(child, compnr, selected, false) != 0) return -1;
            }
            print_references(child, compnr, marked);
        }
        return 0;
    }

    int run_statement(const Child& child, Compnr compnr,
                      const std::vector<std::pair<Parent*, const qpd_ref_from*>>& references, bool grouped) {
        std::vector<Selected> selected;
        std::string columns;
        size_t column = 0;
        for (const auto& [parent, reference] : references) {
            Selected one{.parent = parent,
                         .reference = reference,
                         .parts = parts_of(*reference->column),
                         .first_column = column};
            // A combined column is selected part by part, and each part takes one place in the
            // select list.
            for (const qpd_column* part : one.parts) {
                columns += formatted("a.%s, ", std::string(part->name_proper()).c_str());
                ++column;
            }
            selected.push_back(std::move(one));
        }
        const std::string table(child.table->name.view());
        std::string text = "select " + columns;
        if (grouped) {
            // The text in columns ends with ", ", which the select needs before count(*) and the
            // group by must not have: "a.x, a.y, " becomes "a.x, a.y".
            const std::string group = columns.substr(0, columns.size() - 2);
            text += "count(*) from " + table + " a group by " + group;
        } else {
            text.resize(text.size() - 2);
            text += " from " + table + " a";
        }
        // The one setting serves as buffer size and as array size; at 0 or below no hint is added.
        const TevrinSettings& settings = tevrin_settings();
        if (settings.use_query_hints != 0 && settings.sql_buffer_size > 0)
            text += formatted(" hint all rows and buffer %d rows and array fetching and array size %d",
                              settings.sql_buffer_size, settings.sql_buffer_size);

        const char mode = settings.repair ? 'R' : 'C';
        SQLStatement statement;
        if (statement.Prepare(text.c_str(), settings.trans_id, 0) != 0) {
            print_sql_messages(statement);
            qdm_print("sql_parse error %d Query '%s'\n", statement_error(statement), text.c_str());
            return -1;
        }
        // The line stays open without a newline, and the progress and the final count overwrite
        // its last seven characters.
        qdm_print("%s%03d %c %20s %7s", child.table->name.c_str(), compnr, mode, "", "");
        int32_t rows = 0;
        // When Exec fails the loop is skipped, and the error is sorted out below together with
        // those of Fetch.
        int fetched = statement.Exec(compnr, nullptr) == 0 ? 0 : -1;
        while (fetched == 0) {
            qdm_stop_check();
            fetched = statement.Fetch();
            if (fetched != 0) break;
            // count(*) stands behind the selected parts, and column is by now its index: for a
            // reference of two parts, 2. npos tells count_row that there is no such column.
            if (count_row(statement, selected, grouped ? static_cast<size_t>(column) : std::string::npos) != 0) {
                statement.Break();
                return -1;
            }
            if (++rows % kProgressRows == 0) qdm_print("\b\b\b\b\b\b\b%7d", rows);
        }
        const int32_t error = fetched == 100 ? E_QDM_END_OF_FILE : statement_error(statement);
        // A missing table counts like an empty one: the line is completed with the rows read so
        // far and the scan goes on.
        if (error == E_QDM_END_OF_FILE || error == E_QDM_NO_TABLE || error == E_QDM_NO_RECORD) {
            statement.Break();
            qdm_print("\b\b\b\b\b\b\b%7d\n", rows);
            commit();
            return 0;
        }
        qdm_print("\b\b\b\b\b\b\b%7d", rows);
        qdm_print(" Read first/next error %d on table %s%03d\n", error, table.c_str(), compnr);
        print_sql_messages(statement);
        statement.Break();
        return -1;
    }

    /// The engine's messages of the last operation; a table that does not exist is no news.
    static void print_sql_messages(const SQLStatement& statement) {
        if (qdm_errno == E_QDM_NO_TABLE) return;
        for (int16_t record = 1;; ++record) {
            int32_t native = 0;
            int16_t length = 0;
            // This call asks for the length alone. The next one fetches the text with room for a
            // closing zero, which the resize then cuts off.
            if (statement.GetDiagRec(record, nullptr, &native, nullptr, 0, &length, nullptr) != 0) return;
            std::string text(static_cast<size_t>(length) + 1, '\0');
            statement.GetDiagRec(record, nullptr, &native, text.data(), static_cast<int16_t>(text.size()), &length,
                                 nullptr);
            text.resize(static_cast<size_t>(length));
            qdm_print("[%d] %s\n", native, text.c_str());
        }
    }

    static int32_t statement_error(const SQLStatement& statement) {
        int32_t native = 0;
        // The engine's own code comes first, then qdm_errno, then a fixed error; a 0 is passed
        // over at both steps, so that a failure is not reported as error 0.
        if (statement.GetDiagRec(1, nullptr, &native, nullptr, 0, nullptr, nullptr) == 0 && native != 0) return native;
        return qdm_errno != 0 ? qdm_errno : E_QDM_ILLEGAL_STATE;
    }

    /// The key of a selected reference, in the parent's key layout.
    static std::optional<std::string> fetched_key(SQLStatement& statement, const Selected& one) {
        std::string key;
        size_t column = one.first_column;
        for (const qpd_column* part : one.parts) {
            SQLValueStore* value = nullptr;
            statement.GetValueStoreAddr(static_cast<int32_t>(column++), &value);
            // A part without a value or one that cannot be converted gives no key at all;
            // count_row then passes over the reference and goes on with the row.
            if (!value) return std::nullopt;
            try {
                sql_convert_to_extvar(part->type, part->element_size(), part->dept, *value, key);
            } catch (const SQLException&) {
                return std::nullopt;
            }
        }
        return key;
    }

    int count_row(SQLStatement& statement, const std::vector<Selected>& selected, size_t count_column) {
        // A plain row counts once. A grouped row stands for as many child rows as its count(*)
        // says, so a group of 3 adds 3 to the counter.
        int32_t weight = 1;
        if (count_column != std::string::npos) {
            SQLValueStore* value = nullptr;
            statement.GetValueStoreAddr(static_cast<int32_t>(count_column), &value);
            if (value) weight = value->GetInteger();
        }
        Parent* last = nullptr;
        for (const Selected& one : selected) {
            Parent& parent = *one.parent;
            // scanned goes up when the list moves on to another parent, and once more after the
            // loop for the last: references to P, P and Q add 1 to P and 1 to Q.
            if (last && last != &parent) ++last->scanned;
            last = &parent;
            const std::optional<std::string> key = fetched_key(statement, one);
            // compare_keys and put_key cut the key by the parent's parts, so a key of another
            // length must not get into the array.
            if (!key || key->size() != parent.key_length) continue;
            // An empty key of this kind is allowed and refers to nothing, so it is neither counted
            // nor reported.
            if (one.reference->flag.kind() == ReferenceMode::kCheckedWhenFilled && !key_filled(*key, parent.key_parts))
                continue;
            if (count_key(parent, *one.reference, *key, weight) != 0) return -1;
        }
        if (last) ++last->scanned;
        return 0;
    }

    int count_key(Parent& parent, const qpd_ref_from& reference, const std::string& key, int32_t weight) {
        const auto less = [&](const KeyEntry& entry, const std::string& wanted) {
            return compare_keys(entry.key, wanted, parent.key_parts) < 0;
        };
        auto found = std::lower_bound(parent.keys.begin(), parent.keys.end(), key, less);
        // The key is known, so the database need not be asked again.
        if (found != parent.keys.end() && compare_keys(found->key, key, parent.key_parts) == 0) {
            ++parent.hits;
        } else {
            const bool exists = parent_row_exists(parent, key);
            // A missing row is an answer; any other error is not, and it stops the scan rather
            // than let the key pass for undefined.
            if (!exists && qdm_errno != E_QDM_NO_RECORD) {
                qdm_print(" Read EQ err %d on table %s\n", qdm_errno, parent.name().c_str());
                return -1;
            }
            // With this setting undefined keys take no room in the array, but each further
            // occurrence is looked up in the database again.
            if (!exists && tevrin_settings().save_only_found != 0) {
                write_undefined(parent, reference, key);
                return 0;
            }
            // Written out one entry early: with a key buffer of 10000 this happens when 9999 keys
            // are stored. The maximum with 2 keeps at least one key in the array for very small
            // settings.
            if (parent.keys.size() + 1 >= static_cast<size_t>(std::max(tevrin_settings().key_buffer, 2))) {
                if (write_counters(parent) != 0) return -1;
            }
            // Searched again, because write_counters may have emptied the array and made the old
            // iterator invalid.
            found = std::lower_bound(parent.keys.begin(), parent.keys.end(), key, less);
            found = parent.keys.insert(found, KeyEntry{.key = key, .state = exists ? kFound : kUndefined});
        }
        // An undefined key is written for each fetched row that holds it, but never counted, as
        // there is no parent row to take the counter.
        if (found->state == kUndefined) {
            write_undefined(parent, reference, key);
            return 0;
        }
        if (tevrin_counts_down(reference.flag)) found->refcntd += weight;
        if (tevrin_counts_up(reference.flag)) found->refcntu += weight;
        return 0;
    }

    bool parent_row_exists(Parent& parent, const std::string& key) {
        dbc_table_handle& handle = *parent.handle;
        // The key goes into the row buffer of the handle, which write_counters uses too; each of
        // them fills it afresh before its command.
        put_key(parent.key_parts, key, handle.row);
        if (c_check_command(handle, DB_EQ, 0, parent.compnr) == 0) return true;
        return false;
    }

    void write_undefined(const Parent& parent, const qpd_ref_from& reference, const std::string& key) {
        // Opened at the first undefined key, so a run that finds none creates no file.
        if (!state_.undefined) {
            const std::string& name = tevrin_settings().undefined_file;
            state_.undefined = sopen(name, "wt");
            if (!state_.undefined) {
                qdm_print("Can't open %s (error %d)\n", name.c_str(), errno);
                std::exit(EXIT_FAILURE);
            }
        }
        // The heading appears when the reference differs from that of the previous key, so it can
        // come again when references alternate.
        if (state_.last_undefined != &reference)
            sfprintf(*state_.undefined, "%s -> %s\n", reference.from.c_str(), reference.to.c_str());
        state_.last_undefined = &reference;
        std::string line;
        size_t at = 0;
        for (const qpd_column* part : parent.key_parts) {
            if (!line.empty()) line += ' ';
            line += c_format_value(*part, std::string_view(key).substr(at, part->size));
            at += part->size;
        }
        sfprintf(*state_.undefined, "%s\n", line.c_str());
    }

    // Stores the gathered counts and empties the array. It is called when the array is full and
    // once more when the parent is finished; since the writes add up, both give the same total.
    int write_counters(Parent& parent) {
        // With -c alone nothing is written, and emptying the array is all that happens.
        if (tevrin_settings().repair) {
            dbc_table_handle& handle = *parent.handle;
            const qpd_table& table = *parent.table;
            int writes = 0;
            for (const KeyEntry& entry : parent.keys) {
                // There is no parent row to update for such a key.
                if (entry.state == kUndefined) continue;
                std::ranges::fill(handle.row, '\0');
                // Needs a default_row at least as long as the row buffer. Starting from it leaves
                // nothing of the previous entry in the row before key and counters are set.
                copy_bytes(table.default_row.first(handle.row.size()), handle.row);
                put_key(parent.key_parts, entry.key, handle.row);
                // A table may have just one of the two counter columns.
                if (table.refcntd_column) put_integer(QDM_LONG, table.refcntd_column->place(handle.row), entry.refcntd);
                if (table.refcntu_column) put_integer(QDM_LONG, table.refcntu_column->place(handle.row), entry.refcntu);
                if (c_check_command(handle, DB_REFCNT_INTERNAL, kAddCounters, parent.compnr) != 0) {
                    qdm_print(" Update refcnt err %d on table %.*s\n", qdm_errno, static_cast<int>(kTableNameLength),
                              table.name.c_str());
                    return -1;
                }
                // With 250 keys the commits come after 101 and 202 writes, and the one after the
                // loop covers the last 48.
                if (++writes == kWritesPerCommit) {
                    if (commit() != 0) return -1;
                    writes = 0;
                }
            }
            if (writes > 0 && commit() != 0) return -1;
        }
        parent.keys.clear();
        return 0;
    }

    void finish_parents(Child& child) {
        for (Parent* parent : child.parents) {
            // With 3 references pending and 2 in this child, 1 is left, and the parent keeps its
            // keys and its handle for the next child.
            parent->pending -= static_cast<int>(parent->references.size());
            parent->references.clear();
            // The count shown by print_references is per child, while the keys go on over all
            // children.
            parent->scanned = 0;
            if (parent->pending > 0) continue;
            // On failure done stays false, so the parent is also named by all_finished if its
            // counters were cleared.
            if (write_counters(*parent) != 0) {
                state_.failed = true;
                continue;
            }
            // Its counters are written: a cursor that does not close is said, and the run goes on to its end as
            // after any other failure of a child's check.
            dbc_table_handle* const closed = parent->handle.release();
            if (closed && c_close_cursor_list(*closed) != 0)
                qdm_print("qdm_close failed for cursor %p\n", static_cast<void*>(closed));
            parent->pending = 0;
            parent->done = true;
        }
        child.parents.clear();
    }

    // Prints a line per reference after a company has been scanned. scanned is kept per parent and
    // runs on over the child's companies, so all references of one parent show the same number.
    void print_references(const Child& child, Compnr compnr, const std::vector<Parent*>& marked) {
        const char mode = tevrin_settings().repair ? 'R' : 'C';
        for (const Parent* parent : marked) {
            for (const qpd_ref_from* reference : parent->references) {
                const std::string parent_column = "." + std::string(column_name_proper(reference->to));
                const std::string child_column = "." + std::string(column_name_proper(reference->from));
                // Eight characters of table name, three of company and nine for the column fill
                // the 20 of the reference column in the heading.
                qdm_print("%s%03d %c %.*s%03d%-9s %7s", child.table->name.c_str(), compnr, mode,
                          static_cast<int>(kTableNameLength), parent->table->name.c_str(), parent->compnr,
                          parent_column.c_str(), "");
                qdm_print("\b\b\b\b\b\b\b%7d", parent->scanned);
                qdm_print(" %s%03d%s\n", child.table->name.c_str(), compnr, child_column.c_str());
            }
        }
    }

    ReferenceRun::State& state_;
};

}  // namespace

bool ReferenceRun::run() {
    Scan scan(*state_);
    // With -n alone there is no scan: prepare_parents empties the references, and no children are
    // needed.
    const bool scans = tevrin_settings().check || tevrin_settings().repair;
    // Comes before prepare_parents, which must know about children without a dictionary before it
    // decides to clear counters.
    if (scans && !scan.collect_children()) return false;
    if (!scan.prepare_parents()) return false;
    if (scans) scan.check_children();
    // failed is set when the counters of a parent could not be written; the other children have
    // been scanned all the same.
    return !state_->failed;
}

/// A parent whose counters were cleared and not all written again holds wrong counters: the run that leaves them so
/// has failed, and says so, though the checks of the other children went on.
bool ReferenceRun::all_finished() {
    bool finished = !state_->failed;
    for (const auto& parent : state_->parents) {
        // Before the transaction ends, which takes the handles with it.
        parent->handle.reset();
        // A parent that was not cleared still has its old counters, so leaving it unfinished does
        // no harm to them.
        if (!parent->cleared || parent->done) continue;
        qdm_print("%s: the reference counters are not finished\n", parent->name().c_str());
        finished = false;
    }
    // Closed here and not after each child, because all parents and children write to the same
    // file.
    if (state_->undefined) sclose(state_->undefined);
    return finished;
}

}  // namespace tarv
