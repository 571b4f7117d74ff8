// A connection of the application service manager: after the protocol's selector the client opens the connection
// with its first request, and then sends the tag and a request block for each command until it closes the
// connection or goes. Each request gets exactly one response block, in the client's version.
#pragma once

#include "ipc/asm_block.h"
#include "programs/valmord/asm/instances.h"

namespace tarv::asm_manager {

/// The protocol's handler, for the connection after its selector "ASMRequest". The socket stays the caller's to
/// close; a closed conversation has shut it down.
void ASMRequest(ServiceManager& manager, bl_connection& connection);

/// One request of an open connection: true to go on with the next, false when the connection has been closed.
bool HandleASMConnection(ServiceManager& manager, bl_connection& connection);

}  // namespace tarv::asm_manager
