#pragma once

// What must run when the process ends unexpectedly: on a crash, or on losing a connection.

namespace tarv {

using ExitFunction = void (*)();

/// 0, or 1 when all eight places are taken.
int al_register_function(ExitFunction function);
/// 0, or 1 when it was not registered.
int al_unregister_function(ExitFunction function);

/// Calls them in the order of their places.
void al_call_registered();

}  // namespace tarv
