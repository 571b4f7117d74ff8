#include "support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/process.h"

namespace tarv::test {

namespace fs = std::filesystem;

namespace {

struct LiveDirectories {
    std::mutex lock;
    std::set<std::string> roots;
};

LiveDirectories& live_directories() {
    static LiveDirectories live;
    return live;
}

}  // namespace

std::vector<std::string> temporary_directories() {
    LiveDirectories& live = live_directories();
    const std::lock_guard held(live.lock);
    return {live.roots.begin(), live.roots.end()};
}

std::string read_file(const std::string& path) {
    std::ostringstream contents;
    contents << std::ifstream(path, std::ios::binary).rdbuf();
    return contents.str();
}

void write_file(const std::string& path, std::string_view contents) {
    fs::create_directories(fs::absolute(path).parent_path());
    if (!(std::ofstream(path, std::ios::binary) << contents << std::flush)) {
        throw std::runtime_error("cannot write " + path);
    }
}

TemporaryDirectory::TemporaryDirectory()
    : root_(fs::canonical(fs::temp_directory_path()) / "tarv-XXXXXX"), owner_(platform::process_id()) {
    if (!::mkdtemp(root_.data())) throw std::runtime_error("cannot make " + root_);
    LiveDirectories& live = live_directories();
    const std::lock_guard held(live.lock);
    live.roots.insert(root_);
}

TemporaryDirectory::~TemporaryDirectory() {
    {
        LiveDirectories& live = live_directories();
        const std::lock_guard held(live.lock);
        live.roots.erase(root_);
    }
    std::error_code ignored;
    if (is_mine()) fs::remove_all(root_, ignored);
}

bool TemporaryDirectory::is_mine() const {
    return platform::process_id() == owner_;
}

std::string TemporaryDirectory::path(std::string_view relative) const {
    return (root_ + '/').append(relative);
}

std::string TemporaryDirectory::read(std::string_view relative) const {
    return read_file(path(relative));
}

std::string TemporaryDirectory::write(std::string_view relative, std::string_view contents) const {
    write_file(path(relative), contents);
    return path(relative);
}

std::string TemporaryDirectory::append(std::string_view relative, std::string_view contents) const {
    return write(relative, read(relative).append(contents));
}

}  // namespace tarv::test
