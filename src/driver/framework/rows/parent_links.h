#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

struct dbs_cursor;
struct dbs_table;

/// What is added to the two reference counters of a parent row.
struct CounterDelta {
    int32_t deletes = 0;
    int32_t updates = 0;

    bool is_zero() const { return deletes == 0 && updates == 0; }
    CounterDelta operator-() const { return {-deletes, -updates}; }
};

/// Keeps the parents of one row in step while an action changes it: new ones must exist (606) and be free (601), and
/// their counters follow the row. Unless `keep` is called the counters are put back at the end of the scope, so that an
/// action that fails leaves none of them changed. Does nothing without kDriverChecksParents in `flags`.
class ParentLinks {
public:
    ParentLinks(dbs_cursor& child, uint32_t flags) : child_(child), flags_(flags) {}
    ParentLinks(const ParentLinks&) = delete;
    ~ParentLinks();

    /// `old_row` is empty for an insert. `moved_parent` is the reference, as the parent lists it, along which a key
    /// change is cascading: that parent is the same row as before.
    DbStatus check_and_update_reference(ConstRow old_row, ConstRow new_row,
                                        const dbs_reference* moved_parent = nullptr);

    /// For a row that is about to be deleted.
    DbStatus release(ConstRow row);

    void keep() { applied_.clear(); }

private:
    struct Applied {
        dbs_table* table;
        std::string key_row;
        CounterDelta delta;
    };

    bool maintains(const dbs_reference& reference) const;
    DbResult<dbs_cursor*> parent_cursor(const dbs_reference& reference) const;
    DbStatus check_parent_reference(const dbs_reference& reference, ConstRow row);
    DbStatus lower_parent(const dbs_reference& reference, ConstRow row);
    DbStatus update_parent_refcnt(dbs_table& parent, ConstRow key_row, CounterDelta delta);

    dbs_cursor& child_;
    uint32_t flags_;
    std::vector<Applied> applied_;
};

/// Changes the counters of the row with the key of `row`. Each counter column holds twice the amount to add, or twice
/// the value to set plus one.
DbStatus do_act_refcnt(dbs_cursor& cursor, ConstRow row);

}  // namespace tarv::driver
