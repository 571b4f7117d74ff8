// The calls of the operating system for files, directories, processes, sockets and mappings. Every one that this
// layer makes goes through the installed SystemCalls, which are the real ones until a test installs others: so a test
// can make the Nth call fail, for rising N, and see what each failure leaves behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>

namespace tarv::platform {

/// Each call has the contract of the system call of its name: it answers -1 (MAP_FAILED for `mmap`, null for
/// `opendir`, `realpath` and `getcwd`) and sets errno when it fails. The base class makes the real calls; a test
/// overrides those it fakes. Its destructor is trivial, so that the real calls outlive every static destructor that
/// may use them.
class SystemCalls {
public:
    // Files.
    virtual int open(const char* path, int flags, mode_t mode = 0);
    virtual int close(int descriptor);
    virtual ssize_t read(int descriptor, void* buffer, size_t length);
    virtual ssize_t write(int descriptor, const void* bytes, size_t length);
    virtual ssize_t pread(int descriptor, void* buffer, size_t length, off_t offset);
    virtual ssize_t pwrite(int descriptor, const void* bytes, size_t length, off_t offset);
    virtual off_t lseek(int descriptor, off_t offset, int whence);
    virtual int ftruncate(int descriptor, off_t size);
    virtual int fsync(int descriptor);
    virtual int fdatasync(int descriptor);
    virtual int fallocate(int descriptor, int mode, off_t offset, off_t length);
    /// F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC and the like.
    virtual int fcntl(int descriptor, int command, long argument = 0);
    /// The record locks.
    virtual int fcntl_lock(int descriptor, int command, struct flock* lock);
    virtual int stat(const char* path, struct stat* status);
    virtual int fstat(int descriptor, struct stat* status);
    virtual int lstat(const char* path, struct stat* status);
    virtual int statfs(const char* path, struct statfs* system);
    virtual int faccessat(int directory, const char* path, int mask, int flags);
    virtual int chmod(const char* path, mode_t permissions);
    virtual int fchmod(int descriptor, mode_t permissions);
    virtual int chown(const char* path, uid_t user, gid_t group);
    virtual int fchown(int descriptor, uid_t user, gid_t group);
    virtual int utimensat(int directory, const char* path, const struct timespec times[2], int flags);
    virtual int rename(const char* source, const char* target);
    virtual int unlink(const char* path);
    virtual int linkat(int source_directory, const char* source, int target_directory, const char* target, int flags);
    virtual int mkfifo(const char* path, mode_t permissions);
    virtual ssize_t readlink(const char* path, char* buffer, size_t length);
    virtual int symlink(const char* target, const char* path);
    virtual int pipe2(int ends[2], int flags);
    virtual int dup3(int old_descriptor, int new_descriptor, int flags);

    // Directories.
    virtual int mkdir(const char* path, mode_t permissions);
    virtual int rmdir(const char* path);
    virtual DIR* opendir(const char* path);
    virtual char* realpath(const char* path);
    virtual char* getcwd();
    virtual int chdir(const char* path);

    // Processes.
    virtual pid_t fork();
    virtual int pidfd_open(pid_t process);
    virtual pid_t waitpid(pid_t process, int* status, int options);
    virtual int kill(pid_t process, int signal);
    virtual int poll(struct pollfd* watched, nfds_t count, int milliseconds);

    // Sockets.
    virtual int socket(int domain, int type, int protocol);
    virtual int bind(int socket, const sockaddr* address, socklen_t length);
    virtual int listen(int socket, int backlog);
    virtual int accept4(int listener, sockaddr* address, socklen_t* length, int flags);
    virtual int connect(int socket, const sockaddr* address, socklen_t length);
    virtual ssize_t send(int socket, const void* bytes, size_t length, int flags);
    virtual ssize_t recv(int socket, void* buffer, size_t length, int flags);
    virtual ssize_t sendmsg(int socket, const msghdr* message, int flags);
    virtual ssize_t recvmsg(int socket, msghdr* message, int flags);
    virtual int shutdown(int socket, int how);
    virtual int setsockopt(int socket, int level, int option, const void* value, socklen_t length);
    virtual int getsockopt(int socket, int level, int option, void* value, socklen_t* length);
    virtual int getsockname(int socket, sockaddr* address, socklen_t* length);
    virtual int getpeername(int socket, sockaddr* address, socklen_t* length);

    // Mappings.
    virtual void* mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
    virtual int munmap(void* address, size_t length);
    virtual int mprotect(void* address, size_t length, int protection);
};

/// The installed calls. Any thread may use them.
SystemCalls& system_calls();

/// Puts `calls` in the place of the installed ones, and returns those; null installs the real ones. `calls` must
/// outlive its use, and is installed while no other thread makes calls.
SystemCalls* install_system_calls(SystemCalls* calls);

}  // namespace tarv::platform
