// The process-wide state of the link to the display server: its two streams, whether a server is attached, the text
// mode, and what a link failure leads to. Opened once at start-up, before any 4GL process exists; the streams live
// until the runtime exits.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "display/codec.h"
#include "env/streams/stream.h"
#include "ipc/connection.h"

namespace tarv {

/// Receives the texts of link failures. It is to log the text and shut the runtime down.
using DsFatalHandler = std::function<void(std::string_view text)>;

enum class DsServerType : int32_t { kKx = 1, kKa = 2, kNone = 5 };
enum class DsConnectionKind : int32_t { kManual = 0, kPipe = 2, kNone = 4 };

struct DsLink {
    StreamPtr input;
    StreamPtr output;
    bool connected = false;
    bool unicode = false;
    DsFatalHandler fatal_handler;
    bool fatal = false;    // a failure went to the handler: nothing more is sent
    bool wrapped = false;  // part of the message being written has left before its end
    DsRequest request;
    DsAttributeSet received;  // the attributes of the message being read
    bool short_read = false;  // the input ended within the message being read
    bool tables_checked = false;
    /// For an input that is not a connection's stream (the manual set-up): the last wait found it readable.
    bool input_readable = false;
    /// The next id of the runtime-wide counter that numbers windows, bars, menus, graphic contexts and fonts on the
    /// server this link reaches; the first is 11.
    int32_t next_object_id = 11;
};

namespace detail {
/// The link of the runtime, made at the first use; reached through ds_link, which the codec asks for at every item.
extern constinit DsLink* current_link;
DsLink& make_link();
}  // namespace detail

inline DsLink& ds_link() {
    return detail::current_link ? *detail::current_link : detail::make_link();
}
/// Drops the link and starts afresh, as a test needs.
void ds_reset_link();

/// Reports a link failure: the fatal flag is set, and the handler gets the text.
void ds_link_failure(std::string_view text);

/// Opens the link (see the connection kinds), checks the vocabulary's tables once, and installs the handlers and the
/// text mode. False when it cannot be opened: the start-up then ends with exit code 2. `args` is the runtime's whole
/// argument vector, handed to the IPC start-up of a pipe.
bool ds_open_connection(std::span<char* const> args, int32_t server_type, int32_t connection_kind,
                        DsFatalHandler fatal_handler, bool unicode, LossHandler on_loss);
/// The same over two streams already open, as the manual form and tests have them.
bool ds_attach_streams(StreamPair streams, DsFatalHandler fatal_handler, bool unicode, LossHandler on_loss = {});

/// Flushes, then waits for input; whether the link's input is pending, and the link is connected.
bool DsWaitInput(int64_t timeout_us);
/// The operating system's handle of a stream, or -1.
int DsInputHandle();
int DsOutputHandle();
/// Whether the input stream holds bytes not yet consumed.
bool DsInputBuffered();
void DsMarkDisconnected();
void DsCloseStreams();
/// Whether the client can answer nothing more: the link failed, or its input has ended or failed.
bool ds_link_gone();

}  // namespace tarv
