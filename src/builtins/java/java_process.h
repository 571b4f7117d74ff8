#pragma once

#include "builtins/java/java_queues.h"
#include "builtins/java/static_methods.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// Whatever a process has of the Java bridge: its queues and listeners, and its waits for replies, which go with it.
class JavaProcess final : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kJava;

    explicit JavaProcess(mir_process& process) : pid_(process.pid) {}
    ~JavaProcess() override {
        forget_java_waiter(pid_);
        destroyJavaStructsOfProces(pid_);
    }

private:
    int32_t pid_;
};

}  // namespace tarv::builtins
