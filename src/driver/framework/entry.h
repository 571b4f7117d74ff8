#pragma once

#include <memory>
#include <span>

#include "driver/framework/driver_ops.h"
#include "ipc/control_command.h"
#include "ipc/message_pipe.h"

// What a driver program, or the library form of one, calls from its `main` or its exports.

namespace tarv::driver {

/// Creates the database layer, once the environment is set up.
using LayerInitialiser = std::unique_ptr<dbs_driver_ops> (*)();

/// The whole life of a driver program; `args` is its argument vector. Returns the exit code.
int dbs_program_main(std::span<char* const> args, LayerInitialiser initialiser);

/// Connects to the client and creates the layer. Without arguments the driver runs inside its client, which calls
/// `dbs_serve_request` for each request. Ends the process when it cannot connect.
void dbs_driver_init(std::span<char* const> args, LayerInitialiser initialiser);

/// Serves one request, and ends the driver when the conversation is over.
void dbs_serve_request();

/// Carries out an administrator's command, and leaves the answer in it.
void dbs_serve_command(ControlCommand& command, const PipeOutput& reply);

/// Ends the driver: rolls back, detaches, closes the connection and exits with 0.
[[noreturn]] void dbs_on_signal();

/// Frees `block`, reserves a pool and returns a new block: a check that a library shares its host's allocator.
void* dbs_smoketest_alloc(void* block, int& pool_id);

}  // namespace tarv::driver
