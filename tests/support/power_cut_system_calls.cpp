/*
 * Passes file operations on to the system and records beside them what a disk would keep if the
 * power went. Calls that change a file go through due, which counts them and trips the cut; the
 * record is filled by track and brought up to date by sync, unlink and rename. After the cut,
 * settle rewrites the real files from that record, with draws from the seeded generator. Files are
 * known by the path as the caller spelled it.
 */
#include "support/power_cut_system_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarv::test {
namespace {

constexpr size_t kPage = 4096;

std::string contents_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string directory_of(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

bool is_directory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

// previous_ is the last member, so the record is ready before the first call can arrive here.
PowerCutSystemCalls::PowerCutSystemCalls(int cut_at, uint32_t seed)
    : cut_at_(cut_at), random_(seed), previous_(platform::install_system_calls(this)) {}

// Puts back what was installed before, so nested objects have to end in the reverse order of their
// making.
PowerCutSystemCalls::~PowerCutSystemCalls() {
    platform::install_system_calls(previous_);
}

bool PowerCutSystemCalls::power_gone() {
    if (cut_) errno = EIO;
    return cut_;
}

// With cut_at 3 the first two calls go through, the third fails and sets cut_, and later ones fail
// without being counted.
bool PowerCutSystemCalls::due() {
    if (power_gone()) return true;
    if (++calls_ != cut_at_) return false;
    cut_ = true;
    errno = EIO;
    return true;
}

// The first sight of a path counts: what it holds then is taken as synced, and later calls change
// nothing. A path that does not exist yet starts empty, with a name that is not yet lasting.
void PowerCutSystemCalls::track(const std::string& path) {
    if (files_.contains(path) || is_directory(path)) return;
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    files_[path] = {existed ? contents_of(path) : std::string(), existed};
}

// Syncing a directory makes names lasting but no contents; syncing a file does the reverse.
// Descriptors that open did not record are passed over.
void PowerCutSystemCalls::sync(int descriptor) {
    const auto open = paths_.find(descriptor);
    if (open == paths_.end()) return;
    const std::string& path = open->second;
    if (is_directory(path)) {
        // The names in it are lasting now, and so are its removals.
        for (auto& [name, file] : files_) {
            if (directory_of(name) == path) file.exists_for_certain = true;
        }
        std::erase_if(removed_, [&](const std::string& name) { return directory_of(name) == path; });
        return;
    }
    files_[path].synced = contents_of(path);
}

int PowerCutSystemCalls::open(const char* path, int flags, mode_t mode) {
    if (power_gone()) return -1;
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // This must come before the call, which may create or empty the file and so hide what was
    // there.
    if (!unnamed && (flags & O_CREAT)) track(path);
    const int descriptor = SystemCalls::open(path, flags, mode);
    if (descriptor >= 0 && !unnamed) {
        if (!is_directory(path)) track(path);
        paths_[descriptor] = path;
    }
    return descriptor;
}

int PowerCutSystemCalls::close(int descriptor) {
    // The system may give the same number to the next file opened, so the old path must not stay
    // behind it.
    paths_.erase(descriptor);
    return SystemCalls::close(descriptor);
}

ssize_t PowerCutSystemCalls::write(int descriptor, const void* bytes, size_t length) {
    return due() ? -1 : SystemCalls::write(descriptor, bytes, length);
}

ssize_t PowerCutSystemCalls::pwrite(int descriptor, const void* bytes, size_t length, off_t offset) {
    return due() ? -1 : SystemCalls::pwrite(descriptor, bytes, length, offset);
}

int PowerCutSystemCalls::ftruncate(int descriptor, off_t size) {
    return due() ? -1 : SystemCalls::ftruncate(descriptor, size);
}

int PowerCutSystemCalls::fsync(int descriptor) {
    if (due()) return -1;
    const int result = SystemCalls::fsync(descriptor);
    if (result == 0) sync(descriptor);
    return result;
}

int PowerCutSystemCalls::fdatasync(int descriptor) {
    if (due()) return -1;
    const int result = SystemCalls::fdatasync(descriptor);
    if (result == 0) sync(descriptor);
    return result;
}

int PowerCutSystemCalls::unlink(const char* path) {
    if (due()) return -1;
    // The contents are recorded while the file is still there, as settle may have to bring it
    // back.
    track(path);
    const int result = SystemCalls::unlink(path);
    if (result == 0) removed_.insert(path);
    return result;
}

int PowerCutSystemCalls::rename(const char* source, const char* target) {
    if (due()) return -1;
    const int result = SystemCalls::rename(source, target);
    // The target's name now leads to the source's file: the disk holds of it what it held of the source.
    if (const auto moved = files_.find(source); result == 0 && moved != files_.end()) {
        files_[target] = moved->second;
        files_.erase(moved);
    } else if (result == 0) {
        files_.erase(target);
    }
    return result;
}

// Making a directory is refused after the cut but does not count towards it.
int PowerCutSystemCalls::mkdir(const char* path, mode_t permissions) {
    return power_gone() ? -1 : SystemCalls::mkdir(path, permissions);
}

void PowerCutSystemCalls::settle() {
    std::bernoulli_distribution kept(0.5);
    for (auto& [path, file] : files_) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        if (removed_.contains(path)) {
            // A removal that no directory sync made lasting may be undone, but the file returns
            // with its synced contents, and only if its name was lasting.
            if (kept(random_) && file.exists_for_certain) std::ofstream(path, std::ios::binary) << file.synced;
            continue;
        }
        if (!exists) continue;
        if (!file.exists_for_certain && kept(random_)) {
            std::filesystem::remove(path, error);
            continue;
        }
        const std::string now = contents_of(path);
        std::string left = file.synced;
        // The length is drawn apart from the pages. For a file synced at 5000 bytes and now 9000
        // long, the result has either length; the pages begin at 0, 4096 and 8192, the last with
        // 808 bytes.
        const size_t size = kept(random_) ? now.size() : file.synced.size();
        // Padding to the longer length lets pages be compared and replaced in place; a new page
        // that was not kept reads as zeros.
        left.resize(std::max(left.size(), now.size()), '\0');
        for (size_t page = 0; page < now.size(); page += kPage) {
            const size_t length = std::min(kPage, now.size() - page);
            if (now.compare(page, length, left, page, length) != 0 && kept(random_))
                left.replace(page, length, now, page, length);
        }
        left.resize(size);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << left;
    }
}

}  // namespace tarv::test
