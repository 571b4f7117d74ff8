// console/tasks.h
#pragma once

#include <string>

#include "console/host.h"

/// The tasks of a task pad: the computer's (start and stop all), an environment's (start and stop its services) and a
/// service's (install, start, stop, remove, as its state allows). A chosen task comes back to the node's
/// `task_notify` with its command.
namespace tarv::console {

enum class TaskKind { computer = 1, service = 2, environment = 3 };

class TaskList final : public TaskEnumerator {
public:
    /// `flag`: a service's state; for an environment, whether it has a service.
    TaskList(std::string name, TaskKind kind, int32_t position, int32_t flag)
        : name_(std::move(name)), kind_(kind), position_(position), flag_(flag) {}

    Result next(Task& task) override;
    Result skip(int32_t count) override;
    Result reset() override;
    Result clone(std::unique_ptr<TaskEnumerator>& out) override;

private:
    std::string name_;
    TaskKind kind_;
    int32_t position_;
    int32_t flag_;
};

/// Takes the tasks' texts from the resource module in force, as the module does once when it is loaded, before it
/// chooses its language: the tasks keep these texts whatever language library it loads later. A process that never
/// loads them has them taken at its first task. `free_task_texts` gives them up at the module's end.
void load_task_texts();
void free_task_texts();

/// The folder "html" beside the module, as a "file://" address ending in a slash.
std::string task_image_folder();

}  // namespace tarv::console
