#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace tarv::platform {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

/// Owns an open file, pipe or socket. Every descriptor that this layer makes closes on exec.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int number) : number_(number) {}
    Descriptor(Descriptor&& other) noexcept : number_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor() { (void)close(); }

    /// The outcome of a system call that answers a new descriptor.
    static Result<Descriptor> of(int number);

    explicit operator bool() const { return number_ >= 0; }
    int number() const { return number_; }
    int release() { return std::exchange(number_, -1); }

    /// Closes now, for callers that must know whether the last writes arrived.
    Status close();

private:
    int number_ = -1;
};

/// Reads what is there, waiting for at least one byte; 0 means the end.
Result<size_t> read_some(int descriptor, std::span<char> buffer);
Result<std::string> read_to_end(int descriptor);

Result<size_t> write_some(int descriptor, std::string_view bytes);
Status write_all(int descriptor, std::string_view bytes);

/// For tests of failed writes: the `count`th call from now of write_some or write_at (1 is the next) fails with
/// `error` without writing, once. 0 disarms.
void fail_nth_write(int count, int error);
/// Consumes one call of the count; true when this is the one to fail (errno is then set).
bool write_fault_due();

Result<Descriptor> duplicate(int descriptor);

/// Whether `descriptor` names an open file: a program started with its standard error closed finds 2 is not.
bool is_open(int descriptor);

/// How many descriptors this process may have open at once.
uint64_t descriptor_limit();

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};
Result<Pipe> make_pipe();

/// Makes `target`'s number name `source`'s file, closing on exec, and closes what it named before and `source`: those
/// who keep the number, such as a wait's watches, go on with the new file.
Status take_place(const Descriptor& target, Descriptor source);

/// Makes reads of the descriptor fail with EAGAIN where they would wait; writes too, for everybody who shares it.
Status make_nonblocking(int descriptor);

}  // namespace tarv::platform
