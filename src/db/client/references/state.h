// What cursors and session tables keep about references.
#pragma once

#include <string>
#include <vector>

#include "db/dictionary/table.h"

namespace tarv {

struct dbc_cursor;
struct dbc_cursor_state;

/// What happens to a parent row.
enum class ParentChange { kDelete = 1, kUpdate = 2 };

constexpr ReferenceAction reference_action(ReferenceMode mode, ParentChange change) {
    return change == ParentChange::kDelete ? mode.on_delete() : mode.on_update();
}

/// One referencing column in one company.
struct ChildEntry {
    const qpd_ref_to* reference = nullptr;
    Compnr compnr = 0;
};

/// The cursor through which a whole transaction checks and counts the parents in one table and company.
struct ReferenceCursor {
    dbc_cursor* cursor = nullptr;
    std::vector<const dbc_cursor_state*> users;
};

struct CursorReferences {
    bool off = false;
    const qpd_ref_from* excluded = nullptr;  // a cascade has come down this one, and must not go back up
    std::string error_text;                  // of the last command
};

/// Which reference work on a table its own driver can do, because the other tables are there too.
struct ReferencePlacement {
    struct ForChange {
        bool children_on_server = false;  // those that restrict by being there
        bool has_cascades = false;
        bool cascades_on_server = false;
        /// A survey that could not finish decides nothing: the next change surveys again.
        bool undecided = false;
    };

    std::vector<ChildEntry> children;
    bool parents_on_server = false;
    ForChange on_delete;
    ForChange on_update;

    const ForChange& on(ParentChange change) const { return change == ParentChange::kDelete ? on_delete : on_update; }
};

}  // namespace tarv
