/*
 * Opens, attaches, watches and closes the two streams to the display server, which live in the one
 * link that ds_link() gives. ds_open_connection gets the pair from two FIFOs, from the IPC
 * start-up or from the link itself. ds_attach_streams then registers the input for waiting and
 * stores the handlers and the text mode. DsWaitInput relies on that registration, and
 * DsCloseStreams undoes it before it closes the streams. The null display skips the attaching
 * altogether.
 */
#include <optional>
#include <string>

#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "display/vocabulary.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "platform/account.h"
#include "platform/file.h"

namespace tarv {
namespace {

// Octal file-mode values: a FIFO with mode 0600 has the status mode 0010600. The permission mask
// takes in the set-id and sticky bits, so 01600 is refused as well as 0640.
constexpr uint32_t kFifo = 0010000;
constexpr uint32_t kOwnerOnly = 0600;
constexpr uint32_t kPermissionBits = 07777;

// DS_SERVER overrules the argument by its first two letters, so "kx2" selects kKx. Any other
// value, or none, leaves the argument as it is.
int32_t manual_server_type(int32_t server_type) {
    const std::optional<std::string> server = al_getenv("DS_SERVER");
    if (server && server->starts_with("ka")) return static_cast<int32_t>(DsServerType::kKa);
    if (server && server->starts_with("kx")) return static_cast<int32_t>(DsServerType::kKx);
    return server_type;
}

bool private_fifo(const platform::FileStatus& status) {
    return (status.mode & platform::FileStatus::kTypeMask) == kFifo && status.owner == platform::current_user_id() &&
           (status.mode & kPermissionBits) == kOwnerOnly;
}

/// One file of the manual set-up. It must be a FIFO of this user that only the user may use: whatever else stands
/// there is refused, so that nobody else can read what the runtime writes or speak for the display server.
StreamPtr open_fifo(const std::string& path, platform::Access access) {
    // The path is tested before it is opened, so that a file of another kind or another owner is
    // not opened at all.
    const platform::Result<platform::FileStatus> named = platform::link_status(path);
    if (!named || !private_fifo(*named)) {
        log_mesg("ds", 0, "%s is not a FIFO of this user with mode 0600", path.c_str());
        return nullptr;
    }
    platform::Result<platform::Descriptor> opened = platform::open_file(path, {.access = access});
    if (!opened) {
        log_mesg("ds", kLogErrno, "Cannot open %s", path.c_str());
        return nullptr;
    }
    // The path may have been given to another file between the test and the opening. The opened
    // descriptor is therefore tested again and must be the same file; inode numbers are unique
    // only within a device, so both are compared.
    const platform::Result<platform::FileStatus> status = platform::file_status(opened->number());
    if (!status || !private_fifo(*status) || status->inode != named->inode || status->device != named->device) {
        log_mesg("ds", 0, "%s changed while it was opened", path.c_str());
        return nullptr;
    }
    // The stream takes over the descriptor. Without release() the local Descriptor would still own
    // it on return.
    return sdopen(opened->release(), access == platform::Access::kRead ? "r" : "w");
}

std::optional<StreamPair> open_manual(int32_t server_type) {
    server_type = manual_server_type(server_type);
    if (server_type != static_cast<int32_t>(DsServerType::kKa) &&
        server_type != static_cast<int32_t>(DsServerType::kKx)) {
        return std::nullopt;
    }
    const std::optional<std::string> directory = al_get_qrv_tmp();
    if (!directory) return std::nullopt;
    const char* const kind = server_type == static_cast<int32_t>(DsServerType::kKa) ? "ka" : "kx";
    const std::string from_runtime = *directory + "/vekta.to." + kind;
    const std::string to_runtime = *directory + "/" + kind + ".to.vekta";
    StreamPair streams;
    // The runtime writes the file that the display server reads, and reads the one that it writes.
    streams.output = open_fifo(to_runtime, platform::Access::kWrite);
    if (streams.output) streams.input = open_fifo(from_runtime, platform::Access::kRead);
    // Half a pair counts as no connection.
    if (!streams.input || !streams.output) return std::nullopt;
    ds_trace_write("manually connected\n");
    return streams;
}

bool is_connection_stream(const al_stream& stream) {
    return ipc_connection_of(stream) != nullptr;
}

// Gives -1 for a missing stream, for remote, memory and blob streams, and for an IPC connection
// that is neither socket nor pipe. A plain stream gives the descriptor of its transport.
int handle_of(const al_stream* stream) {
    if (!stream || (stream->flags() & (kStreamRemote | kStreamMemory | kStreamBlob))) return -1;
    const ipc_connection* const connection = ipc_connection_of(*stream);
    if (!connection) return stream->transport().descriptor();
    return connection->flags & (kIpcSocket | kIpcPipe) ? ipc_get_handle(*connection) : -1;
}

}  // namespace

bool ds_attach_streams(StreamPair streams, DsFatalHandler fatal_handler, bool unicode, LossHandler on_loss) {
    // Tested before the link is touched, so a failed call leaves the old streams in place.
    if (!streams.input || !streams.output) return false;
    DsLink& link = ds_link();
    link.input = std::move(streams.input);
    link.output = std::move(streams.output);
    // An IPC connection is registered as a stream, anything else by its descriptor with a callback
    // that only raises input_readable. DsCloseStreams makes the same distinction and must be
    // changed together with this one.
    if (is_connection_stream(*link.input)) {
        IpcAddInputStream(*link.input, {});
    } else {
        IpcAddObject(link.input->transport().descriptor(), [] { ds_link().input_readable = true; });
    }
    // The handler is copied to each stream, since both may be IPC connections; plain streams get
    // none.
    for (const al_stream* stream : {link.input.get(), link.output.get()}) {
        if (on_loss && is_connection_stream(*stream)) ipc_set_loss_handler(*stream, on_loss);
    }
    link.fatal_handler = std::move(fatal_handler);
    link.unicode = unicode;
    link.connected = true;
    return true;
}

bool ds_open_connection(std::span<char* const> args, int32_t server_type, int32_t connection_kind,
                        DsFatalHandler fatal_handler, bool unicode, LossHandler on_loss) {
    DsLink& link = ds_link();
    // Only a success is remembered: after a failed check the next call checks again.
    if (!link.tables_checked) {
        if (!ds_check_tables()) return false;
        link.tables_checked = true;
    }
    std::optional<StreamPair> streams;
    switch (static_cast<DsConnectionKind>(connection_kind)) {
        case DsConnectionKind::kManual: streams = open_manual(server_type); break;
        case DsConnectionKind::kPipe:
            streams = ipc_server_init(args);
            // A client that could not be reached leaves a connection without a descriptor: there is no display.
            if (streams && handle_of(streams->input.get()) < 0 && ipc_connection_of(*streams->input)) streams.reset();
            break;
        case DsConnectionKind::kNone:
            // Returns true with connected false: there are streams to use but no display behind
            // them. Nothing is registered, and the handlers passed in are not kept.
            if (server_type == static_cast<int32_t>(DsServerType::kNone)) {
                link.input = sopen_path("/dev/null", "r");
                link.output = sopen_path("/dev/null", "w");
                link.connected = false;
                return true;
            }
            // Attaches again the streams that the link already holds, with the new handlers and
            // text mode. If either is missing, the pair stays empty and the call fails.
            if (link.input && link.output) streams = StreamPair{std::move(link.input), std::move(link.output)};
            break;
        default: return false;
    }
    return streams && ds_attach_streams(std::move(*streams), std::move(fatal_handler), unicode, std::move(on_loss));
}

bool DsWaitInput(int64_t timeout_us) {
    // Requests still in the output buffer must go out first, or the wait could be for an answer to
    // something never sent.
    DsFlush();
    // What the stream holds already was read from the descriptor, which may have nothing more to give.
    const bool buffered = DsInputBuffered();
    // With unread bytes in the stream the wait becomes a mere poll: a timeout of 5000000 turns
    // into 0, and the call goes on to ds_input_ready() even if the descriptor is quiet.
    const bool ready = IpcWaitForInput(buffered ? 0 : timeout_us) > 0;
    return (ready || buffered) && ds_input_ready();
}

int DsInputHandle() {
    return handle_of(ds_link().input.get());
}

int DsOutputHandle() {
    return handle_of(ds_link().output.get());
}

bool DsInputBuffered() {
    const al_stream* const input = ds_link().input.get();
    return input && input->unread() > 0;
}

// Changes only the flag; the streams stay open and registered until DsCloseStreams.
void DsMarkDisconnected() {
    ds_link().connected = false;
}

// A link without an input stream counts as gone. The connected flag and the output stream are not
// looked at.
bool ds_link_gone() {
    const DsLink& link = ds_link();
    const al_stream* const input = link.input.get();
    return link.fatal || !input || input->at_end() || input->failed();
}

void DsCloseStreams() {
    DsLink& link = ds_link();
    if (link.input) {
        // The registration goes first, while the stream can still give its descriptor. A number
        // left registered after closing could soon belong to another file.
        if (is_connection_stream(*link.input)) {
            IpcRemoveInputStream(*link.input);
        } else {
            ipc_remove_object(link.input->transport().descriptor());
        }
        sclose(link.input);
    }
    if (link.output) sclose(link.output);
}

}  // namespace tarv
