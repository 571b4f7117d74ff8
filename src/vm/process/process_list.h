#pragma once

#include <cstddef>
#include <vector>

namespace tarv {

struct mir_process;

/// A process's place in one ProcessList. The links are part of the process, so that moving it allocates nothing.
struct ProcessLink {
    explicit ProcessLink(mir_process& process) : process(process) {}

    mir_process& process;
    ProcessLink* previous = nullptr;
    ProcessLink* next = nullptr;
};

class ProcessList {
public:
    ProcessList() = default;
    ProcessList(const ProcessList&) = delete;
    ProcessList& operator=(const ProcessList&) = delete;

    bool empty() const { return !first_; }
    /// Null when the list is empty.
    ProcessLink* first() const { return first_; }

    void append(ProcessLink& link) {
        link.previous = last_;
        (last_ ? last_->next : first_) = &link;
        last_ = &link;
    }

    void unlink(ProcessLink& link) {
        (link.previous ? link.previous->next : first_) = link.next;
        (link.next ? link.next->previous : last_) = link.previous;
        link.previous = link.next = nullptr;
    }

    std::vector<mir_process*> members() const {
        std::vector<mir_process*> processes;
        for (const ProcessLink* link = first_; link; link = link->next) processes.push_back(&link->process);
        return processes;
    }

private:
    ProcessLink* first_ = nullptr;
    ProcessLink* last_ = nullptr;
};

}  // namespace tarv
