#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tarv {

/// Fills the segment in a thread of its own, while processes attach and read. It adds only what is missing or changed.
class Loader {
public:
    /// With a level other than 0, failed entries and the end of the load are reported on standard error.
    /// False, after saying why, while another load is active or when the configured user cannot work.
    bool ShmStartLoad(int32_t report_level);

    /// Ends a load after its current entry.
    void stop() { thread_ = {}; }

private:
    void shm_load_thread(std::stop_token stop, bool report);

    std::atomic<bool> active_ = false;
    bool user_ready_ = false;
    std::jthread thread_;
};

}  // namespace tarv
