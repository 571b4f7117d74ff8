#pragma once

#include <new>

namespace tarv::platform {

/// The names of the calls that answer and set the process's new handler: a program that holds its own C++ runtime
/// makes them visible under these names.
constexpr const char* kProcessNewHandlerCall = "_ZSt15get_new_handlerv";
constexpr const char* kSetProcessNewHandlerCall = "_ZSt15set_new_handlerPFvvE";

/// std::set_new_handler for the whole process, whichever runtime the caller holds: the previous handler.
std::new_handler set_process_new_handler(std::new_handler handler);

/// For a library that holds its own C++ runtime: an allocation of its own that finds no memory goes to the new handler
/// that the process has installed, in the program's runtime or in the shared one, as a single runtime would have it.
/// Without one, the allocation throws std::bad_alloc. The build links the object that calls this as the library starts
/// into each such library, by the name below.
void follow_process_new_handler();

}  // namespace tarv::platform

/// What the build names to link the start of `follow_process_new_handler` into a library.
extern "C" const bool tarv_follows_process_new_handler;
