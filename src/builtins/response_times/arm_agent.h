#pragma once

#include <cstdint>
#include <span>
#include <string>

// The Application Response Measurement 2.0 interface, with a trace of each call. The agent behind it is the library
// that TARV_ARM_LIB names, or LIBARM32. Without one, built-in functions take the calls, which only serves the trace.

namespace tarv::builtins {

/// The resource art_trace asks for the calls.
bool art_is_traced();

/// Chooses the agent. Until then it is the built-in one.
void arm_bind();

/// Returns the application's id, which is negative after a failure. A library is told when the runtime ends.
int32_t arm_init(const std::string& application, const std::string& user);
/// Returns the id of a class of transactions.
int32_t arm_getid(const std::string& name, const std::string& detail, std::span<char> definitions);
/// Returns the handle of a transaction.
int32_t arm_start(int32_t class_id, std::span<char> metrics);
int32_t arm_update(int32_t handle, std::span<char> metrics);
int32_t arm_stop(int32_t handle, int32_t status, std::span<char> metrics);

}  // namespace tarv::builtins
