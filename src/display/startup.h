// The link between its opening and its closing: the acknowledgements right after the connection is made, the
// InitServer handshake in which the runtime describes the session and learns the client's kind, version, options and
// host, the link's status, and the CloseServer request at exit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tarv {

struct mir_process;

enum class DsLinkStatus : int32_t { kClosed = 0, kUp = 1, kLost = -1 };

/// The client kinds of the InitServer reply. Kind 2 is addressed with the main-window messages, every other one with
/// the object messages; kind 5 means that no display server is attached.
inline constexpr int32_t kDsServerKx = 1;
inline constexpr int32_t kDsServerKa = 2;
inline constexpr int32_t kDsServerWindows = 3;
inline constexpr int32_t kDsServerWeb = 4;
inline constexpr int32_t kDsServerNone = 5;

inline constexpr size_t kDsServerValueCount = 8;
inline constexpr size_t kDsDisplayHostLength = 31;

struct DsStartupState {
    DsLinkStatus status = DsLinkStatus::kClosed;
    int32_t server_type = 0;
    int32_t connection_kind = 0;
    std::array<int32_t, kDsServerValueCount> server_values{};
    uint32_t server_flags = 0;
    std::optional<std::string> program_id;
    std::string display_host = "127.0.0.1";
    int64_t start_time = 0;
    bool refused = false;  // a negative acknowledgement has been sent
    /// Called by the handshake before InitServer is sent: the key maps are set up there.
    std::function<void()> set_up_key_maps;
};

DsStartupState& ds_startup();

/// A negative acknowledgement with the message; a second one is only logged.
[[gnu::format(printf, 1, 2)]] void DsSendNAck(const char* format, ...);
/// "O.K.": the result of the flush, 0 or -1.
int ds_send_ok();
/// Reads the client's answer string, whatever it says.
void ds_read_ok();
/// The connection's names of the two above.
int DsSendAck();
void DsReadAck();

/// The handshake for the initial process: 1 when the link may be used, 0 when the client did not answer (after the
/// DS_NORESPONSE report).
int ds_init_server(mir_process& initial);

/// Whether the link is not closed, SPECIAL_SERVER is not set and the runtime runs with a display server.
bool ds_link_up();
/// Closes the link at exit.
void ds_close_server();
/// The loss callback of the client's streams.
int ds_connection_failed();
int ds_flush();

int32_t ds_server_type();
/// Copies up to `values.size()` (at most 9) values: the server type, server values 0 to 6 and the flags. Returns the
/// server type.
int32_t ds_server_info(std::span<int32_t> values);
const std::string& ds_display_host();

/// The session description in the form that the link uses: name=value items in Unicode mode, else the counted
/// form with "<END>," after the last item.
std::string ds_session_text();
/// The items of lib/defaults/ui_resources, appended to the text.
void ds_add_ui_resources(std::string& text);
void ds_info_item(std::string& text, std::string_view name, std::string_view value);

}  // namespace tarv
