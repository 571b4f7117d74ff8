#pragma once

#include "vm/process/process.h"

namespace tarv::builtins {

/// What a profiler hears of the database work of a process that has CPU_PROFILE.
class DatabaseProfiler {
public:
    virtual ~DatabaseProfiler() = default;

    virtual void sys_b_auto_on(mir_process& process) = 0;
    virtual void sys_b_auto_off(mir_process& process, std::string_view label) = 0;
    /// The id under which the queries of a statement are reported, which is that of the first parse of its text: the
    /// parse gives the text, a later call of the statement none.
    virtual int32_t query_id(mir_process& process, uint32_t statement_id, std::optional<std::string_view> text) = 0;
};

/// The program plugs it in, if it has one.
inline DatabaseProfiler* database_profiler = nullptr;

/// Charges the time of a scope to that work. `label` is called at its end for the work's name, and only when needed.
template <class Label>
class ProfiledWork {
public:
    ProfiledWork(mir_process& process, Label label)
        : process_(process), profiler_(process.cpu.flags & CPU_PROFILE ? database_profiler : nullptr), label_(label) {
        if (profiler_) profiler_->sys_b_auto_on(process_);
    }
    ProfiledWork(const ProfiledWork&) = delete;
    ProfiledWork& operator=(const ProfiledWork&) = delete;
    ~ProfiledWork() {
        if (profiler_) profiler_->sys_b_auto_off(process_, label_());
    }

private:
    mir_process& process_;
    DatabaseProfiler* profiler_;
    Label label_;
};

}  // namespace tarv::builtins
