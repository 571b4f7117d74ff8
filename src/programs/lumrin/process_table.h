#pragma once

#include <cstdint>
#include <set>

namespace tarv {

/// The processes that have attached. The segment's attach count always equals their number.
class ProcessTable {
public:
    /// Now and then it first forgets the processes that have ended without detaching.
    void lumrin_add_process(int32_t pid);
    void lumrin_remove_process(int32_t pid);

    void publish_count() const;

private:
    void lumrin_purge_processes();

    std::set<int32_t> pids_;
};

}  // namespace tarv
