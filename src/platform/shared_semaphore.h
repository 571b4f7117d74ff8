#pragma once

#include "platform/shared_object.h"

namespace tarv::platform {

/// A named semaphore whose descriptor is readable while its count is above 0. The name goes with its creator.
class SharedSemaphore {
public:
    /// Takes the place of any other of this name.
    static Result<SharedSemaphore> create(const SharedName& name, int count);
    static Result<SharedSemaphore> open(const SharedName& name);

    SharedSemaphore(SharedSemaphore&&) = default;
    SharedSemaphore& operator=(SharedSemaphore&&) = delete;
    ~SharedSemaphore();

    /// Lowers the count unless it is 0.
    bool try_acquire();
    Status release();
    bool is_available() const;
    int descriptor() const { return fifo_.number(); }

private:
    SharedSemaphore(Descriptor fifo, std::string created_path)
        : fifo_(std::move(fifo)), created_path_(std::move(created_path)) {}

    Descriptor fifo_;
    std::string created_path_;  // empty unless we are the creator
};

}  // namespace tarv::platform
