// A database driver that is loaded into its client, a "combo" driver. Requests and answers take turns in one channel
// in memory, and the client calls the driver to serve each request (see ipc_flush_request). The library has its own
// copy of this module, which is handed the host's channel functions. A process binds one library, for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipc/connection.h"
#include "ipc/server_table.h"
#include "platform/export.h"

namespace tarv {

using ComboRead = int64_t (*)(void* destination, size_t length);
using ComboWrite = int64_t (*)(const void* source, size_t length);
/// Lends what has been written, in exchange for `loan` (see ComboChannel::lend).
using ComboLend = std::span<char> (*)(std::string& loan);
using ComboClose = int (*)(bool host_side);
using ComboCloseHook = void (*)();

// What a driver library exports under the names driver_init and driver_main_loop. It must also export get_version,
// setSQLLogger, newSQLRSFetch, getSQLRSNatStatementFactory, dbs_supports_operator, dbs_get_single_row_table_name,
// dbs_get_server_property, AlShmSetCombo and IpcDirSetCombo; the SQL engine declares what it calls of them.
using DriverInit = void (*)(int argc, char** argv, void*, void*);
using DriverMainLoop = int (*)();

/// Loads, checks and initialises the entry's library, unless that was done before, and connects to it.
/// Failures are logged.
std::optional<StreamPair> ipc_combo_bind(const ipc_server_info& server);

/// Whether a connection to the library is open.
bool ipc_combo_active();

/// An export of the bound library; null when there is no such library or export.
void* ipc_combo_symbol(const char* name);

/// One of the exports that the SQL engine calls: setSQLLogger, newSQLRSFetch, getSQLRSNatStatementFactory,
/// dbs_supports_operator, dbs_get_single_row_table_name and dbs_get_server_property. Each is kept from the load
/// that found it on, also when that load then failed on a later export; null for one never found.
void* ipc_combo_entry_point(std::string_view name);

/// Exported by driver libraries: from now on their in-process connections use the host's channel.
extern "C" TARV_EXPORT void IpcDirSetCombo(ComboRead read, ComboWrite write, ComboLend lend, ComboClose close,
                                           ComboCloseHook hook);

/// Whether this code runs inside a driver library.
bool ipc_is_combo_driver();

/// A connection on the channel that is in force.
StreamPair ipc_combo_connection(uint32_t flags);

/// Copies `length` bytes of a block, from `offset` on.
using BlockReader = std::function<void(size_t offset, void* destination, size_t length)>;

/// Sends a large block without copying it first: `reader` is asked for the bytes when the driver needs them, so the
/// block must stay until the request is served. False, with nothing sent, when `output` does not lead to an in-process
/// driver or another block is still waiting; write the bytes then.
bool ipc_combo_defer(al_stream& output, size_t size, BlockReader reader);

}  // namespace tarv
