/*
 * Routes operating system calls through one replaceable object. Callers fetch it with
 * system_calls() and call a member, which in the base class hands over to the system's function of
 * that name and returns its result, with errno as the system set it. Nothing here retries or
 * translates, so interrupted calls, short reads and short writes are left to the caller. The only
 * state is an atomic pointer, which starts at the real calls and is never null.
 */
#include "platform/system_calls.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tarv::platform {

namespace {

// This and the pointer below are initialized as constants, before any constructor runs, so static
// constructors elsewhere can already make calls.
SystemCalls real_calls;
std::atomic<SystemCalls*> installed{&real_calls};

}  // namespace

SystemCalls& system_calls() {
    // Acquire pairs with the exchange below: whoever sees a new pointer also sees the object
    // behind it fully built.
    return *installed.load(std::memory_order_acquire);
}

SystemCalls* install_system_calls(SystemCalls* calls) {
    // Null is replaced before the exchange, which spares system_calls() a check. The old pointer
    // comes back even when it is that of the real calls, so passing it in again restores what was
    // there.
    return installed.exchange(calls ? calls : &real_calls);
}

int SystemCalls::open(const char* path, int flags, mode_t mode) {
    // The :: matters here and in the members below: without it the name would find the member
    // itself, which would then call itself without end. The mode is passed on every time, but
    // counts only when the flags create a file, as O_CREAT and O_TMPFILE do.
    return ::open(path, flags, mode);
}

int SystemCalls::close(int descriptor) {
    // On Linux the descriptor is released even when this fails with EINTR, so a caller must not
    // repeat it: another thread may have been given the number already.
    return ::close(descriptor);
}

ssize_t SystemCalls::read(int descriptor, void* buffer, size_t length) {
    return ::read(descriptor, buffer, length);
}

ssize_t SystemCalls::write(int descriptor, const void* bytes, size_t length) {
    return ::write(descriptor, bytes, length);
}

ssize_t SystemCalls::pread(int descriptor, void* buffer, size_t length, off_t offset) {
    return ::pread(descriptor, buffer, length, offset);
}

ssize_t SystemCalls::pwrite(int descriptor, const void* bytes, size_t length, off_t offset) {
    return ::pwrite(descriptor, bytes, length, offset);
}

off_t SystemCalls::lseek(int descriptor, off_t offset, int whence) {
    return ::lseek(descriptor, offset, whence);
}

int SystemCalls::ftruncate(int descriptor, off_t size) {
    return ::ftruncate(descriptor, size);
}

int SystemCalls::fsync(int descriptor) {
    return ::fsync(descriptor);
}

int SystemCalls::fdatasync(int descriptor) {
    return ::fdatasync(descriptor);
}

int SystemCalls::fallocate(int descriptor, int mode, off_t offset, off_t length) {
    return ::fallocate(descriptor, mode, offset, length);
}

int SystemCalls::fcntl(int descriptor, int command, long argument) {
    return ::fcntl(descriptor, command, argument);
}

int SystemCalls::fcntl_lock(int descriptor, int command, struct flock* lock) {
    // Since fcntl is variadic, nothing checks its third argument; a separate member for locks
    // makes the compiler demand a struct flock.
    return ::fcntl(descriptor, command, lock);
}

int SystemCalls::stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}

int SystemCalls::fstat(int descriptor, struct stat* status) {
    return ::fstat(descriptor, status);
}

int SystemCalls::lstat(const char* path, struct stat* status) {
    return ::lstat(path, status);
}

int SystemCalls::statfs(const char* path, struct statfs* system) {
    return ::statfs(path, system);
}

int SystemCalls::faccessat(int directory, const char* path, int mask, int flags) {
    return ::faccessat(directory, path, mask, flags);
}

int SystemCalls::chmod(const char* path, mode_t permissions) {
    return ::chmod(path, permissions);
}

int SystemCalls::fchmod(int descriptor, mode_t permissions) {
    return ::fchmod(descriptor, permissions);
}

int SystemCalls::chown(const char* path, uid_t user, gid_t group) {
    return ::chown(path, user, group);
}

int SystemCalls::fchown(int descriptor, uid_t user, gid_t group) {
    return ::fchown(descriptor, user, group);
}

int SystemCalls::utimensat(int directory, const char* path, const struct timespec times[2], int flags) {
    return ::utimensat(directory, path, times, flags);
}

int SystemCalls::rename(const char* source, const char* target) {
    return std::rename(source, target);
}

int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}

int SystemCalls::linkat(int source_directory, const char* source, int target_directory, const char* target, int flags) {
    return ::linkat(source_directory, source, target_directory, target, flags);
}

int SystemCalls::mkfifo(const char* path, mode_t permissions) {
    return ::mkfifo(path, permissions);
}

ssize_t SystemCalls::readlink(const char* path, char* buffer, size_t length) {
    return ::readlink(path, buffer, length);
}

int SystemCalls::symlink(const char* target, const char* path) {
    return ::symlink(target, path);
}

int SystemCalls::pipe2(int ends[2], int flags) {
    return ::pipe2(ends, flags);
}

int SystemCalls::dup3(int old_descriptor, int new_descriptor, int flags) {
    // Unlike dup2, this fails with EINVAL when both numbers are equal.
    return ::dup3(old_descriptor, new_descriptor, flags);
}

int SystemCalls::mkdir(const char* path, mode_t permissions) {
    return ::mkdir(path, permissions);
}

int SystemCalls::rmdir(const char* path) {
    return ::rmdir(path);
}

DIR* SystemCalls::opendir(const char* path) {
    return ::opendir(path);
}

char* SystemCalls::realpath(const char* path) {
    // With null for the buffer, the result comes from malloc and the caller must free it.
    return ::realpath(path, nullptr);
}

char* SystemCalls::getcwd() {
    // Given null and 0, glibc allocates as much as the path needs; this too is the caller's to
    // free.
    return ::getcwd(nullptr, 0);
}

int SystemCalls::chdir(const char* path) {
    return ::chdir(path);
}

pid_t SystemCalls::fork() {
    return ::fork();
}

int SystemCalls::pidfd_open(pid_t process) {
    // Called by number; syscall() reports failure as -1 with errno, as the wrappers do. It returns
    // a long, but a descriptor or -1 fits an int.
    return static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
}

pid_t SystemCalls::waitpid(pid_t process, int* status, int options) {
    return ::waitpid(process, status, options);
}

int SystemCalls::kill(pid_t process, int signal) {
    return ::kill(process, signal);
}

int SystemCalls::poll(struct pollfd* watched, nfds_t count, int milliseconds) {
    return ::poll(watched, count, milliseconds);
}

int SystemCalls::socket(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}

int SystemCalls::bind(int socket, const sockaddr* address, socklen_t length) {
    return ::bind(socket, address, length);
}

int SystemCalls::listen(int socket, int backlog) {
    return ::listen(socket, backlog);
}

int SystemCalls::accept4(int listener, sockaddr* address, socklen_t* length, int flags) {
    return ::accept4(listener, address, length, flags);
}

int SystemCalls::connect(int socket, const sockaddr* address, socklen_t length) {
    return ::connect(socket, address, length);
}

ssize_t SystemCalls::send(int socket, const void* bytes, size_t length, int flags) {
    return ::send(socket, bytes, length, flags);
}

ssize_t SystemCalls::recv(int socket, void* buffer, size_t length, int flags) {
    return ::recv(socket, buffer, length, flags);
}

ssize_t SystemCalls::sendmsg(int socket, const msghdr* message, int flags) {
    return ::sendmsg(socket, message, flags);
}

ssize_t SystemCalls::recvmsg(int socket, msghdr* message, int flags) {
    return ::recvmsg(socket, message, flags);
}

int SystemCalls::shutdown(int socket, int how) {
    return ::shutdown(socket, how);
}

int SystemCalls::setsockopt(int socket, int level, int option, const void* value, socklen_t length) {
    return ::setsockopt(socket, level, option, value, length);
}

int SystemCalls::getsockopt(int socket, int level, int option, void* value, socklen_t* length) {
    return ::getsockopt(socket, level, option, value, length);
}

int SystemCalls::getsockname(int socket, sockaddr* address, socklen_t* length) {
    return ::getsockname(socket, address, length);
}

int SystemCalls::getpeername(int socket, sockaddr* address, socklen_t* length) {
    return ::getpeername(socket, address, length);
}

void* SystemCalls::mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
    // A failure is MAP_FAILED, not null, so a test against null would miss it.
    return ::mmap(address, length, protection, flags, descriptor, offset);
}

int SystemCalls::munmap(void* address, size_t length) {
    return ::munmap(address, length);
}

int SystemCalls::mprotect(void* address, size_t length, int protection) {
    return ::mprotect(address, length, protection);
}

}  // namespace tarv::platform
