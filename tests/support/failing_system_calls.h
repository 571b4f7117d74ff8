#pragma once

#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_calls.h"

namespace tarv::test {

/// While it lives, the calls of the operating system go through it, and the `failing`th of them from now (1 is the
/// next) fails with `error` without being made; 0 fails none. The calls installed before are installed again at its
/// end. A test that raises `failing` from 1 until `failed()` stays false sees each call of an operation fail once.
class FailingSystemCalls : public platform::SystemCalls {
public:
    explicit FailingSystemCalls(int failing, int error = EIO);
    FailingSystemCalls(const FailingSystemCalls&) = delete;
    ~FailingSystemCalls();

    /// How many calls were made or failed so far.
    int calls() const;
    /// Whether the call to fail has come.
    bool failed() const { return failing_ > 0 && calls() >= failing_; }
    /// The name of the call that failed, such as "rename"; empty before.
    std::string failed_call() const;
    /// Whether a call of this name was made before the failed one, or at all while none failed.
    bool made_before(std::string_view name) const;
    /// The names of the calls so far, in their order.
    std::vector<std::string> names() const;

    int open(const char* path, int flags, mode_t mode) override;
    int close(int descriptor) override;
    ssize_t read(int descriptor, void* buffer, size_t length) override;
    ssize_t write(int descriptor, const void* bytes, size_t length) override;
    ssize_t pread(int descriptor, void* buffer, size_t length, off_t offset) override;
    ssize_t pwrite(int descriptor, const void* bytes, size_t length, off_t offset) override;
    off_t lseek(int descriptor, off_t offset, int whence) override;
    int ftruncate(int descriptor, off_t size) override;
    int fsync(int descriptor) override;
    int fdatasync(int descriptor) override;
    int fallocate(int descriptor, int mode, off_t offset, off_t length) override;
    int fcntl(int descriptor, int command, long argument) override;
    int fcntl_lock(int descriptor, int command, struct flock* lock) override;
    int stat(const char* path, struct stat* status) override;
    int fstat(int descriptor, struct stat* status) override;
    int lstat(const char* path, struct stat* status) override;
    int statfs(const char* path, struct statfs* system) override;
    int faccessat(int directory, const char* path, int mask, int flags) override;
    int chmod(const char* path, mode_t permissions) override;
    int fchmod(int descriptor, mode_t permissions) override;
    int chown(const char* path, uid_t user, gid_t group) override;
    int fchown(int descriptor, uid_t user, gid_t group) override;
    int utimensat(int directory, const char* path, const struct timespec times[2], int flags) override;
    int rename(const char* source, const char* target) override;
    int unlink(const char* path) override;
    int linkat(int source_directory, const char* source, int target_directory, const char* target, int flags) override;
    int mkfifo(const char* path, mode_t permissions) override;
    ssize_t readlink(const char* path, char* buffer, size_t length) override;
    int symlink(const char* target, const char* path) override;
    int pipe2(int ends[2], int flags) override;
    int dup3(int old_descriptor, int new_descriptor, int flags) override;
    int mkdir(const char* path, mode_t permissions) override;
    int rmdir(const char* path) override;
    DIR* opendir(const char* path) override;
    char* realpath(const char* path) override;
    char* getcwd() override;
    int chdir(const char* path) override;
    pid_t fork() override;
    int pidfd_open(pid_t process) override;
    pid_t waitpid(pid_t process, int* status, int options) override;
    int kill(pid_t process, int signal) override;
    int poll(struct pollfd* watched, nfds_t count, int milliseconds) override;
    int socket(int domain, int type, int protocol) override;
    int bind(int socket, const sockaddr* address, socklen_t length) override;
    int listen(int socket, int backlog) override;
    int accept4(int listener, sockaddr* address, socklen_t* length, int flags) override;
    int connect(int socket, const sockaddr* address, socklen_t length) override;
    ssize_t send(int socket, const void* bytes, size_t length, int flags) override;
    ssize_t recv(int socket, void* buffer, size_t length, int flags) override;
    ssize_t sendmsg(int socket, const msghdr* message, int flags) override;
    ssize_t recvmsg(int socket, msghdr* message, int flags) override;
    int shutdown(int socket, int how) override;
    int setsockopt(int socket, int level, int option, const void* value, socklen_t length) override;
    int getsockopt(int socket, int level, int option, void* value, socklen_t* length) override;
    int getsockname(int socket, sockaddr* address, socklen_t* length) override;
    int getpeername(int socket, sockaddr* address, socklen_t* length) override;
    void* mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) override;
    int munmap(void* address, size_t length) override;
    int mprotect(void* address, size_t length, int protection) override;

private:
    /// Counts the call; true when it is the one to fail, with errno set.
    bool due(const char* name);

    const int failing_;
    const int error_;
    mutable std::mutex mutex_;
    std::vector<const char*> calls_;  // in their order
    platform::SystemCalls* previous_;
};

}  // namespace tarv::test
