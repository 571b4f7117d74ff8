/*
 * Stands in for the platform's system calls and makes one chosen call fail, so that a test can
 * reach error paths. While an object lives, calls made through the platform layer arrive here;
 * each override reports its name to due(), which records it and decides whether this is the call
 * to fail. If not, the override hands over to the real implementation in SystemCalls. The other
 * methods read the record afterwards, under the same mutex that due() holds.
 */
#include "support/failing_system_calls.h"

#include <sys/mman.h>

#include <algorithm>

namespace tarv::test {

// `failing` counts from 1 over calls of all kinds together. With 0 or less nothing fails and the
// calls are just recorded, as the count is at least 1 when it is compared.
FailingSystemCalls::FailingSystemCalls(int failing, int error)
    : failing_(failing), error_(error), previous_(platform::install_system_calls(this)) {}

// Puts back what was installed before, so nested objects have to go in the reverse order of their
// making.
FailingSystemCalls::~FailingSystemCalls() {
    platform::install_system_calls(previous_);
}

// Records the call before comparing, so the failing one is in the list too. With failing_ 3 and
// the calls open, write, fsync, close, the sizes are 1, 2, 3, 4: fsync fails, and close goes
// through because the test is for equality. errno gets error_ whatever the call is, even a value
// that the kernel would not give for it.
bool FailingSystemCalls::due(const char* name) {
    // Calls may come from several threads; the lock makes recording and counting one step, so no
    // two calls share a number.
    const std::lock_guard held(mutex_);
    calls_.push_back(name);
    if (static_cast<int>(calls_.size()) != failing_) return false;
    errno = error_;
    return true;
}

// Includes the call that failed and those made after it.
int FailingSystemCalls::calls() const {
    const std::lock_guard held(mutex_);
    return static_cast<int>(calls_.size());
}

// Tells whether a call of this name came before the failing one, which is itself left out.
bool FailingSystemCalls::made_before(std::string_view name) const {
    const std::lock_guard held(mutex_);
    // With failing_ 3 and five calls recorded, the end is begin + 2, so the first two are
    // searched. If the failing number was not reached, or is 0 or less, the whole record is
    // searched.
    const auto end =
        failing_ > 0 && static_cast<int>(calls_.size()) >= failing_ ? calls_.begin() + failing_ - 1 : calls_.end();
    return std::find(calls_.begin(), end, name) != end;
}

// Returns a copy made under the lock, so the caller can go through it while other threads still
// add calls.
std::vector<std::string> FailingSystemCalls::names() const {
    const std::lock_guard held(mutex_);
    return {calls_.begin(), calls_.end()};
}

// Empty when no call has failed yet. The number counts from 1 and the index from 0, hence the
// subtraction.
std::string FailingSystemCalls::failed_call() const {
    const std::lock_guard held(mutex_);
    return failing_ > 0 && static_cast<int>(calls_.size()) >= failing_ ? calls_[failing_ - 1] : "";
}

// The pattern of most overrides: when due, the real call is not made at all, so nothing is opened
// or created, and errno is already set by due(). The qualified SystemCalls::open avoids virtual
// dispatch, which would lead back here and never end.
int FailingSystemCalls::open(const char* path, int flags, mode_t mode) {
    return due("open") ? -1 : SystemCalls::open(path, flags, mode);
}

int FailingSystemCalls::close(int descriptor) {
    // As on Linux, the descriptor is gone even when closing it fails.
    if (!due("close")) return SystemCalls::close(descriptor);
    // The real close may set errno itself, so the chosen error is stored again after it.
    SystemCalls::close(descriptor);
    errno = error_;
    return -1;
}

// A failed read leaves the buffer and the file position as they were; a partial read is not
// imitated.
ssize_t FailingSystemCalls::read(int descriptor, void* buffer, size_t length) {
    return due("read") ? -1 : SystemCalls::read(descriptor, buffer, length);
}

// No byte is written when this fails, so a test sees a clean failure and not a short write.
ssize_t FailingSystemCalls::write(int descriptor, const void* bytes, size_t length) {
    return due("write") ? -1 : SystemCalls::write(descriptor, bytes, length);
}

ssize_t FailingSystemCalls::pread(int descriptor, void* buffer, size_t length, off_t offset) {
    return due("pread") ? -1 : SystemCalls::pread(descriptor, buffer, length, offset);
}

ssize_t FailingSystemCalls::pwrite(int descriptor, const void* bytes, size_t length, off_t offset) {
    return due("pwrite") ? -1 : SystemCalls::pwrite(descriptor, bytes, length, offset);
}

off_t FailingSystemCalls::lseek(int descriptor, off_t offset, int whence) {
    return due("lseek") ? -1 : SystemCalls::lseek(descriptor, offset, whence);
}

int FailingSystemCalls::ftruncate(int descriptor, off_t size) {
    return due("ftruncate") ? -1 : SystemCalls::ftruncate(descriptor, size);
}

int FailingSystemCalls::fsync(int descriptor) {
    return due("fsync") ? -1 : SystemCalls::fsync(descriptor);
}

int FailingSystemCalls::fdatasync(int descriptor) {
    return due("fdatasync") ? -1 : SystemCalls::fdatasync(descriptor);
}

int FailingSystemCalls::fallocate(int descriptor, int mode, off_t offset, off_t length) {
    return due("fallocate") ? -1 : SystemCalls::fallocate(descriptor, mode, offset, length);
}

int FailingSystemCalls::fcntl(int descriptor, int command, long argument) {
    return due("fcntl") ? -1 : SystemCalls::fcntl(descriptor, command, argument);
}

// Recorded under a name of its own: made_before("fcntl") does not find a lock request.
int FailingSystemCalls::fcntl_lock(int descriptor, int command, struct flock* lock) {
    return due("fcntl_lock") ? -1 : SystemCalls::fcntl_lock(descriptor, command, lock);
}

int FailingSystemCalls::stat(const char* path, struct stat* status) {
    return due("stat") ? -1 : SystemCalls::stat(path, status);
}

int FailingSystemCalls::fstat(int descriptor, struct stat* status) {
    return due("fstat") ? -1 : SystemCalls::fstat(descriptor, status);
}

int FailingSystemCalls::lstat(const char* path, struct stat* status) {
    return due("lstat") ? -1 : SystemCalls::lstat(path, status);
}

int FailingSystemCalls::statfs(const char* path, struct statfs* system) {
    return due("statfs") ? -1 : SystemCalls::statfs(path, system);
}

int FailingSystemCalls::faccessat(int directory, const char* path, int mask, int flags) {
    return due("faccessat") ? -1 : SystemCalls::faccessat(directory, path, mask, flags);
}

int FailingSystemCalls::chmod(const char* path, mode_t permissions) {
    return due("chmod") ? -1 : SystemCalls::chmod(path, permissions);
}

int FailingSystemCalls::fchmod(int descriptor, mode_t permissions) {
    return due("fchmod") ? -1 : SystemCalls::fchmod(descriptor, permissions);
}

int FailingSystemCalls::chown(const char* path, uid_t user, gid_t group) {
    return due("chown") ? -1 : SystemCalls::chown(path, user, group);
}

int FailingSystemCalls::fchown(int descriptor, uid_t user, gid_t group) {
    return due("fchown") ? -1 : SystemCalls::fchown(descriptor, user, group);
}

int FailingSystemCalls::utimensat(int directory, const char* path, const struct timespec times[2], int flags) {
    return due("utimensat") ? -1 : SystemCalls::utimensat(directory, path, times, flags);
}

// On failure both names stay as they were, so a temporary file that was to be renamed is still
// there for the caller to clean up.
int FailingSystemCalls::rename(const char* source, const char* target) {
    return due("rename") ? -1 : SystemCalls::rename(source, target);
}

int FailingSystemCalls::unlink(const char* path) {
    return due("unlink") ? -1 : SystemCalls::unlink(path);
}

int FailingSystemCalls::linkat(int source_directory, const char* source, int target_directory, const char* target,
                               int flags) {
    return due("linkat") ? -1 : SystemCalls::linkat(source_directory, source, target_directory, target, flags);
}

int FailingSystemCalls::mkfifo(const char* path, mode_t permissions) {
    return due("mkfifo") ? -1 : SystemCalls::mkfifo(path, permissions);
}

ssize_t FailingSystemCalls::readlink(const char* path, char* buffer, size_t length) {
    return due("readlink") ? -1 : SystemCalls::readlink(path, buffer, length);
}

int FailingSystemCalls::symlink(const char* target, const char* path) {
    return due("symlink") ? -1 : SystemCalls::symlink(target, path);
}

// `ends` is not filled in on failure, so the caller has no descriptors to close.
int FailingSystemCalls::pipe2(int ends[2], int flags) {
    return due("pipe2") ? -1 : SystemCalls::pipe2(ends, flags);
}

// On failure new_descriptor still refers to what it did before.
int FailingSystemCalls::dup3(int old_descriptor, int new_descriptor, int flags) {
    return due("dup3") ? -1 : SystemCalls::dup3(old_descriptor, new_descriptor, flags);
}

int FailingSystemCalls::mkdir(const char* path, mode_t permissions) {
    return due("mkdir") ? -1 : SystemCalls::mkdir(path, permissions);
}

int FailingSystemCalls::rmdir(const char* path) {
    return due("rmdir") ? -1 : SystemCalls::rmdir(path);
}

// Calls that return a pointer report failure as null, with errno set in the same way.
DIR* FailingSystemCalls::opendir(const char* path) {
    return due("opendir") ? nullptr : SystemCalls::opendir(path);
}

char* FailingSystemCalls::realpath(const char* path) {
    return due("realpath") ? nullptr : SystemCalls::realpath(path);
}

char* FailingSystemCalls::getcwd() {
    return due("getcwd") ? nullptr : SystemCalls::getcwd();
}

int FailingSystemCalls::chdir(const char* path) {
    return due("chdir") ? -1 : SystemCalls::chdir(path);
}

// On failure there is no child. After a real fork the child has its own copy of the record, so
// what it calls does not show in the parent's count.
pid_t FailingSystemCalls::fork() {
    return due("fork") ? -1 : SystemCalls::fork();
}

int FailingSystemCalls::pidfd_open(pid_t process) {
    return due("pidfd_open") ? -1 : SystemCalls::pidfd_open(process);
}

// The child is not reaped on failure; a later waitpid can still collect its status.
pid_t FailingSystemCalls::waitpid(pid_t process, int* status, int options) {
    return due("waitpid") ? -1 : SystemCalls::waitpid(process, status, options);
}

// No signal is sent on failure, so the target goes on running.
int FailingSystemCalls::kill(pid_t process, int signal) {
    return due("kill") ? -1 : SystemCalls::kill(process, signal);
}

// Fails at once, without waiting for the timeout, and leaves the revents fields untouched.
int FailingSystemCalls::poll(struct pollfd* watched, nfds_t count, int milliseconds) {
    return due("poll") ? -1 : SystemCalls::poll(watched, count, milliseconds);
}

int FailingSystemCalls::socket(int domain, int type, int protocol) {
    return due("socket") ? -1 : SystemCalls::socket(domain, type, protocol);
}

int FailingSystemCalls::bind(int socket, const sockaddr* address, socklen_t length) {
    return due("bind") ? -1 : SystemCalls::bind(socket, address, length);
}

int FailingSystemCalls::listen(int socket, int backlog) {
    return due("listen") ? -1 : SystemCalls::listen(socket, backlog);
}

// A waiting connection stays in the listener's queue, so the next accept4 can still take it.
int FailingSystemCalls::accept4(int listener, sockaddr* address, socklen_t* length, int flags) {
    return due("accept4") ? -1 : SystemCalls::accept4(listener, address, length, flags);
}

int FailingSystemCalls::connect(int socket, const sockaddr* address, socklen_t length) {
    return due("connect") ? -1 : SystemCalls::connect(socket, address, length);
}

ssize_t FailingSystemCalls::send(int socket, const void* bytes, size_t length, int flags) {
    return due("send") ? -1 : SystemCalls::send(socket, bytes, length, flags);
}

// What has arrived stays in the socket, so a caller that tries again, as after EINTR, loses
// nothing.
ssize_t FailingSystemCalls::recv(int socket, void* buffer, size_t length, int flags) {
    return due("recv") ? -1 : SystemCalls::recv(socket, buffer, length, flags);
}

ssize_t FailingSystemCalls::sendmsg(int socket, const msghdr* message, int flags) {
    return due("sendmsg") ? -1 : SystemCalls::sendmsg(socket, message, flags);
}

ssize_t FailingSystemCalls::recvmsg(int socket, msghdr* message, int flags) {
    return due("recvmsg") ? -1 : SystemCalls::recvmsg(socket, message, flags);
}

int FailingSystemCalls::shutdown(int socket, int how) {
    return due("shutdown") ? -1 : SystemCalls::shutdown(socket, how);
}

int FailingSystemCalls::setsockopt(int socket, int level, int option, const void* value, socklen_t length) {
    return due("setsockopt") ? -1 : SystemCalls::setsockopt(socket, level, option, value, length);
}

// Neither the value nor its length is written on failure.
int FailingSystemCalls::getsockopt(int socket, int level, int option, void* value, socklen_t* length) {
    return due("getsockopt") ? -1 : SystemCalls::getsockopt(socket, level, option, value, length);
}

int FailingSystemCalls::getsockname(int socket, sockaddr* address, socklen_t* length) {
    return due("getsockname") ? -1 : SystemCalls::getsockname(socket, address, length);
}

int FailingSystemCalls::getpeername(int socket, sockaddr* address, socklen_t* length) {
    return due("getpeername") ? -1 : SystemCalls::getpeername(socket, address, length);
}

// mmap reports failure as MAP_FAILED, which is not null, so a null here would pass for a mapping.
void* FailingSystemCalls::mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
    return due("mmap") ? MAP_FAILED : SystemCalls::mmap(address, length, protection, flags, descriptor, offset);
}

// Unlike close above, a failing munmap does not release anything: the mapping stays in place.
int FailingSystemCalls::munmap(void* address, size_t length) {
    return due("munmap") ? -1 : SystemCalls::munmap(address, length);
}

// The pages keep the protection they had.
int FailingSystemCalls::mprotect(void* address, size_t length, int protection) {
    return due("mprotect") ? -1 : SystemCalls::mprotect(address, length, protection);
}

}  // namespace tarv::test
