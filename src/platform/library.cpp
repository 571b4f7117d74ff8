#include "platform/library.h"

#include <dlfcn.h>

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

bool Library::close() {
    return !handle_ || ::dlclose(std::exchange(handle_, nullptr)) == 0;
}

}  // namespace tarv::platform
