#include "platform/new_handler.h"

#include <dlfcn.h>

#include <new>

namespace tarv::platform {

namespace {

using HandlerCall = std::new_handler (*)();

/// Looked up as the library starts, not when memory has run out.
constinit HandlerCall process_handler_call = nullptr;

void process_new_handler() {
    const std::new_handler handler = process_handler_call != nullptr ? process_handler_call() : nullptr;
    // The runtime that answers may be this library's own, which has no other handler than this one.
    if (handler == nullptr || handler == process_new_handler) throw std::bad_alloc();
    handler();
}

}  // namespace

std::new_handler set_process_new_handler(std::new_handler handler) {
    using SetCall = std::new_handler (*)(std::new_handler);
    const auto set = reinterpret_cast<SetCall>(dlsym(RTLD_DEFAULT, kSetProcessNewHandlerCall));
    return set != nullptr ? set(handler) : std::set_new_handler(handler);
}

void follow_process_new_handler() {
    process_handler_call = reinterpret_cast<HandlerCall>(dlsym(RTLD_DEFAULT, kProcessNewHandlerCall));
    std::set_new_handler(process_new_handler);
}

}  // namespace tarv::platform
