#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/system_calls.h"

namespace tarv::test {

/// While it lives, the calls of the operating system go through it, and it keeps what a disk would have of the files
/// that they change: the contents at their last sync (or when first opened), and which new names a sync of their
/// directory made lasting. The `cut_at`th write, truncation or sync from now (1 is the next) does not happen: the
/// power goes, and it and every later call fail with EIO. `settle` then leaves each file as the disk could hold it:
/// what was synced, and any of the 4 KiB pages written since, chosen by `seed`; a name that no directory sync made
/// lasting may be gone.
class PowerCutSystemCalls : public platform::SystemCalls {
public:
    PowerCutSystemCalls(int cut_at, uint32_t seed);
    PowerCutSystemCalls(const PowerCutSystemCalls&) = delete;
    ~PowerCutSystemCalls();

    bool cut() const { return cut_; }
    /// After the cut: puts the files into the state the disk was left in.
    void settle();

    int open(const char* path, int flags, mode_t mode) override;
    int close(int descriptor) override;
    ssize_t write(int descriptor, const void* bytes, size_t length) override;
    ssize_t pwrite(int descriptor, const void* bytes, size_t length, off_t offset) override;
    int ftruncate(int descriptor, off_t size) override;
    int fsync(int descriptor) override;
    int fdatasync(int descriptor) override;
    int unlink(const char* path) override;
    int rename(const char* source, const char* target) override;
    int mkdir(const char* path, mode_t permissions) override;

private:
    struct File {
        std::string synced;  // what the disk holds for certain
        bool exists_for_certain = true;
    };

    /// True once the power is gone, with errno set.
    bool power_gone();
    /// Counts a call that changes the disk; true when it is the one that does not happen.
    bool due();
    void track(const std::string& path);
    void sync(int descriptor);

    const int cut_at_;
    int calls_ = 0;
    bool cut_ = false;
    std::mt19937 random_;
    std::map<int, std::string> paths_;  // of the open descriptors that are tracked
    std::map<std::string, File> files_;
    std::set<std::string> removed_;  // names whose removal no directory sync made lasting
    platform::SystemCalls* previous_;
};

}  // namespace tarv::test
