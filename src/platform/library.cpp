#include "platform/library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tarv::platform {

Library Library::load(const std::string& path) {
    return Library(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

std::string Library::last_failure() {
    const char* text = ::dlerror();
    return text ? text : "";
}

void* Library::find(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void* Library::find_as_called(const char* name) const {
    if (void* loaded = ::dlsym(RTLD_DEFAULT, name)) return loaded;
    return find(name);
}

namespace {

[[noreturn]] void end_without(const std::string& reason) {
    std::fprintf(stderr, "%s: error while loading shared libraries: %s\n", program_invocation_name, reason.c_str());
    std::exit(127);
}

}  // namespace

Library load_needed(const std::string& name) {
    Library library = Library::load(name);
    if (!library) end_without(Library::last_failure());
    return library;
}

void* find_needed(const Library& library, const char* name) {
    void* const found = library.find(name);
    if (!found) end_without(Library::last_failure());
    return found;
}

bool Library::close() {
    return !handle_ || ::dlclose(std::exchange(handle_, nullptr)) == 0;
}

}  // namespace tarv::platform
