// tevrin: checks the references between tables, lists those whose parent row is missing, and sets the reference
// counters of parent rows anew from the rows that refer to them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "env/streams/stream.h"

namespace tarv {

struct TevrinSettings {
    bool check = false;           // -c
    bool repair = false;          // -r
    bool nullify = false;         // -n, legacy
    bool show_nullified = false;  // -d, legacy
    bool single = false;          // -s
    bool legacy = false;
    std::string undefined_file = "ref_undefined";
    int32_t trans_id = 0;

    int32_t save_only_found = 0;
    int32_t use_group_by = 0;
    int32_t key_buffer = 10000;
    int32_t use_query_hints = 1;
    int32_t sql_buffer_size = 128;
};
TevrinSettings& tevrin_settings();

/// Whether the run handles the reference, and whether it counts in a counter of the parent.
bool tevrin_handles(ReferenceMode mode);
bool tevrin_counts_down(ReferenceMode mode);  // in Refcntd
bool tevrin_counts_up(ReferenceMode mode);    // in Refcntu

/// The (table, company) pairs to handle as parents, and the work of the run over them. False when the run must end
/// with status 1.
class ReferenceRun {
public:
    ReferenceRun();
    ~ReferenceRun();
    ReferenceRun(const ReferenceRun&) = delete;
    ReferenceRun& operator=(const ReferenceRun&) = delete;

    bool add_parent(std::string_view table, Compnr compnr);
    /// Collects the children, clears the counters and scans every child.
    bool run();
    /// The parents whose counters were cleared but not written again, each named; false when there is one.
    bool all_finished();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tarv
