/*
 * Works out which dictionaries a change of rows still lacks, and keeps those with gaps in one
 * pending list for the process. A check puts dictionaries on the list; find_missing_dds turns the
 * list into tables to ask the client for and marks the dictionaries whose gaps were all listed;
 * detect_pending_dd then accepts what is still missing for those, checks again and drops what is
 * settled. The state flags in each dictionary carry this progress from call to call.
 */
#include "driver/framework/dictionary/pending.h"

#include <algorithm>
#include <utility>

#include "driver/common/log.h"
#include "driver/framework/dictionary/references.h"
#include "driver/framework/server/server.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxAsked = 256;

using Dictionaries = std::vector<dbs_dd*>;

// Holds plain pointers and owns nothing, so a dictionary has to stay alive while it is listed.
Dictionaries& dbs_pending_dd() {
    static Dictionaries pending;
    return pending;
}

bool contains(const Dictionaries& list, const dbs_dd* dd) {
    return std::ranges::find(list, dd) != list.end();
}

void add_dd_to_pending(dbs_dd& dd) {
    const bool present = contains(dbs_pending_dd(), &dd);
    dbs_log_trace("\nadd_dd_to_pending(%s) (%s)", dd.key.c_str(), present ? "already present" : "added");
    if (!present) dbs_pending_dd().push_back(&dd);
}

// Only cascade and nullify write to the child's rows, so only then do the child's own references
// matter too.
bool cascades(const dbs_reference& reference) {
    const auto reaches_child = [](ReferenceAction action) {
        return action == ReferenceAction::kCascade || action == ReferenceAction::kNullify;
    };
    return reaches_child(reference.attr.on_delete()) || reaches_child(reference.attr.on_update());
}

/// A dictionary that the client did not send when asked is not waited for: only the action that needs it fails.
bool has_own_references(dbs_dd& dd) {
    bool all_found = true;
    for (auto* references : {&dd.refs_in, &dd.refs_out}) {
        // `&=` does not stop at the first failure, so each reference gets its chance to be
        // resolved and a later request names only what is still missing.
        for (dbs_reference& reference : *references) all_found &= dbs_ref_find_other(dd, reference);
    }
    if (all_found) dd.reference_state |= REFERENCES_COMPLETE;
    // The flag may also come from detect_pending_dd, which accepts gaps that the client has been
    // asked about; then this is true although a lookup failed.
    return (dd.reference_state & REFERENCES_COMPLETE) != 0;
}

bool ask_for_references(const dbs_dd& dd, MissingDictionaries& missing) {
    for (const auto* references : {&dd.refs_in, &dd.refs_out}) {
        for (const dbs_reference& reference : *references) {
            if (reference.dd) continue;
            const TableName& table = reference.far_end().table;
            dbs_log_trace("\nfind_missing_dds: %s misses %s", dd.key.c_str(), table.c_str());
            if (!fill_missing_dd(missing, table, dd.log_compnr)) return false;
        }
    }
    return true;
}

}  // namespace

bool check_dd_references_complete_for_update(dbs_dd& dd) {
    if (dd.reference_state & REFERENCES_COMPLETE_FOR_UPDATE) return true;
    dbs_log_trace("\ncheck_dd_references_complete_for_update(%s)", dd.key.c_str());
    bool complete = true;
    Dictionaries reached{&dd};
    // Goes by index because push_back may move the list's storage. A table already reached is not
    // added again, which ends the walk on cycles and self-references.
    for (size_t i = 0; i < reached.size(); ++i) {
        dbs_dd& table = *reached[i];
        if (!has_own_references(table)) {
            add_dd_to_pending(table);
            complete = false;
        }
        for (const dbs_reference& child : table.refs_in) {
            if (child.dd && cascades(child) && !contains(reached, child.dd)) reached.push_back(child.dd);
        }
    }
    if (complete) dd.reference_state |= REFERENCES_COMPLETE_FOR_UPDATE;
    dbs_log_trace("\ncheck_dd_references_complete_for_update(%s): %sREFERENCES_COMPLETE_FOR_UPDATE", dd.key.c_str(),
                  complete ? "" : "_not_ ");
    return complete;
}

bool detect_pending_dd() {
    dbs_log_trace("\ndetect_pending_dd");
    if (dbs_is_audit_server()) {
        // An audit server writes what it is given and waits for no dictionary.
        cleanup_pending_dd();
        return false;
    }
    // A copy, because the checks below may add to the list and the erase takes from it. What they
    // add stays pending for the next round.
    const Dictionaries pending = dbs_pending_dd();
    // Done for the whole list before the first check, since a check can cascade into another
    // dictionary of the list and needs its flag.
    for (dbs_dd* dd : pending) {
        dbs_log_trace("\n  check %s", dd->key.c_str());
        if (!(dd->reference_state & ASKED_ALL_REFERENCES)) continue;
        dbs_log_trace("(%s ASKED_ALL_REFERENCES -> REFERENCES_COMPLETE)", dd->key.c_str());
        dd->reference_state |= REFERENCES_COMPLETE;
    }
    for (dbs_dd* dd : pending) {
        if (!check_dd_references_complete_for_update(*dd)) continue;
        dbs_log_trace("\nremove %s from pending_list", dd->key.c_str());
        std::erase(dbs_pending_dd(), dd);
    }
    dbs_log_trace("\ndetect_pending_dd returns %d", !dbs_pending_dd().empty());
    return !dbs_pending_dd().empty();
}

MissingDictionaries find_missing_dds() {
    dbs_log_trace("\nfind_missing_dds");
    MissingDictionaries missing;
    for (dbs_dd* dd : dbs_pending_dd()) {
        if (dd->reference_state & (REFERENCES_COMPLETE | ASKED_ALL_REFERENCES)) continue;
        // A full list ends the scan of this dictionary only: the next are asked for what the list holds already.
        if (!ask_for_references(*dd, missing)) continue;
        dd->reference_state |= ASKED_ALL_REFERENCES;
    }
    return missing;
}

bool fill_missing_dd(MissingDictionaries& missing, const TableName& table, int compnr) {
    const bool present = std::ranges::find(missing, table, &dd_missing_entry::table) != missing.end();
    // A table that is already listed succeeds even when the list is full.
    if (!present && missing.size() == kMaxAsked) return false;
    dbs_log_trace("\nfill_missing_dd(%s%03d) (%s)", table.c_str(), compnr, present ? "already present" : "added");
    if (!present) missing.push_back({table, static_cast<Compnr>(compnr)});
    return true;
}

void cleanup_pending_dd() {
    // The list is emptied before the loop; the dictionaries keep their state flags.
    for (const dbs_dd* dd : std::exchange(dbs_pending_dd(), {})) {
        dbs_log_trace("\ncleanup_pending_dd: %s", dd->key.c_str());
    }
}

}  // namespace tarv::driver
