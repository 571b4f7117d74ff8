/*
 * Opens and closes the link to the display server and keeps what was learned about it in the one
 * DsStartupState. ds_init_server reads the client's acknowledgement, sends InitServer with the
 * text from ds_session_text, waits for the reply and lets take_reply store it. The small query
 * functions then read that state. ds_close_server acts on the status: it sends CloseServer only
 * while the link is up, so ds_connection_failed only has to record the loss.
 */
#include "display/startup.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/tools_version.h"
#include "env/system/version.h"
#include "env/time/clock.h"
#include "env/users/user_record.h"
#include "ipc/connection.h"
#include "ipc/timers.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "text/store_mode.h"
#include "util/field_list.h"
#include "util/strings.h"
#include "vm/process/process.h"
#include "vm/settings.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;
using namespace ds_attr;

constexpr size_t kLongestRefusal = 255;
constexpr size_t kLongestAnswer = 255;
constexpr size_t kLongestResourceLine = 1023;
constexpr int kReplyAttempts = 100;
constexpr int64_t kShortSession = 10;

// The variable only has to exist; its value does not matter.
bool special_server() {
    return al_getenv("SPECIAL_SERVER").has_value();
}

bool has_display_server() {
    return ds_link().connected;
}

void write_acknowledgement(std::string_view text) {
    al_stream* const output = ds_link().output.get();
    if (!output) return;
    sputstring(*output, text);
}

int flush_output() {
    al_stream* const output = ds_link().output.get();
    return output ? sflush(*output) : -1;
}

// The flags are tested from the highest version down, so the highest one that is set decides.
std::string tools_version() {
    if (al_dt_version_flag3()) return "15";
    if (al_dt_version_flag2()) return "10";
    if (al_dt_version_flag()) return "5";
    return "0";
}

// Copies the reply into the startup state. A missing type or flags attribute becomes 0 and a
// missing program id becomes empty, while server values that the reply does not carry keep what
// they had. The host is taken from the first source that has one: the reply, the peer of a pipe
// connection, then this machine's own name.
void take_reply(int32_t pid) {
    DsStartupState& state = ds_startup();
    const ds_reply_slot* const slot = DsGetReply(pid);
    const auto entry = [&](int32_t id) -> const DsAttribute* {
        // A missing reply slot looks the same as a missing attribute, so the code below needs only
        // one null test for each value.
        if (!slot) return nullptr;
        const int index = ds_attr_index(slot->attributes.entries, id, slot->attributes.count);
        return index < 0 ? nullptr : &slot->attributes.entries[index];
    };
    if (const DsAttribute* values = entry(DsNshortArray)) {
        const std::span<const int16_t> shorts = values->shorts();
        // Both limits matter: an array of 3 values sets only the first 3, and values beyond
        // kDsServerValueCount are ignored.
        for (size_t i = 0; i < shorts.size() && i < kDsServerValueCount; ++i) state.server_values[i] = shorts[i];
    }
    const DsAttribute* const type = entry(DsNserverType);
    state.server_type = type ? type->number : 0;
    const DsAttribute* const flags = entry(DsNflags);
    state.server_flags = flags ? static_cast<uint32_t>(flags->number) : 0;
    const DsAttribute* const program = entry(DsNprogId);
    state.program_id = program ? std::optional(std::string(program->text())) : std::nullopt;

    // A name attribute in the reply ends the search, even if its text is empty. Every source is
    // cut to kDsDisplayHostLength characters.
    if (const DsAttribute* name = entry(DsNname)) {
        state.display_host = std::string(name->text().substr(0, kDsDisplayHostLength));
        return;
    }
    if (state.connection_kind == static_cast<int32_t>(DsConnectionKind::kPipe) && ds_link().input) {
        std::string peer = ipc_peer_host(*ds_link().input);
        if (!peer.empty()) {
            state.display_host = peer.substr(0, kDsDisplayHostLength);
            return;
        }
    }
    const platform::Result<std::string> host = platform::host_name();
    if (host) {
        state.display_host = host->substr(0, kDsDisplayHostLength);
        return;
    }
    log_mesg("ipc", 0, "gethostname() and GetComputerName() failed (error %d)", host.error().number);
    state.display_host.clear();
}

bool unicode_link() {
    return settings().unicode_display;
}

}  // namespace

DsStartupState& ds_startup() {
    static DsStartupState state;
    return state;
}

// The formatted message is cut to 255 bytes and made to end with a newline, and an empty one gets
// a fixed text, so the client always has a line to read.
void DsSendNAck(const char* format, ...) {
    char formatted_text[kLongestRefusal + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(formatted_text, sizeof formatted_text, format, arguments);
    va_end(arguments);
    std::string text = formatted_text;
    if (text.empty()) {
        text = "ERROR (empty message)\n";
    } else if (!text.ends_with('\n')) {
        text += '\n';
    }
    DsStartupState& state = ds_startup();
    if (state.refused) {
        log_mesg(LogArea("DsSendNAck", "ds_bcnct", __LINE__), 0, "DsSendNAck called twice");
        return;
    }
    // Set before anything is written, so that a later call stops at the test above and sends
    // nothing more to the client.
    state.refused = true;
    log_mesg(LogArea("DsSendNAck", "ds_bcnct", __LINE__), kLogWarning, "%s", text.c_str());
    write_acknowledgement(text);
    flush_output();
}

int ds_send_ok() {
    write_acknowledgement("O.K.");
    return flush_output();
}

void ds_read_ok() {
    // The answer is dropped, but it has to be read: otherwise it would still stand in the input
    // ahead of the first message.
    if (al_stream* const input = ds_link().input.get()) sgetstring(*input, kLongestAnswer);
}

int DsSendAck() {
    return ds_send_ok();
}

void DsReadAck() {
    ds_read_ok();
}

// The acknowledgement is read and the key maps are set up on every path, even when no display
// server is used. The reply is polled through DsNextReply, where 0 means not yet and only 1 is
// success.
int ds_init_server(mir_process& /*initial*/) {
    // The link knows the initial process as process 0.
    constexpr int32_t kInitial = 0;
    DsStartupState& state = ds_startup();
    ds_read_ok();
    if (state.set_up_key_maps) state.set_up_key_maps();
    state.start_time = al_now();
    // Without a display server the handshake succeeds at once with kind kDsServerNone. The status
    // becomes kUp, but ds_link_up still returns false because it repeats these two tests.
    if (special_server() || !has_display_server()) {
        state.server_values.fill(0);
        state.server_type = kDsServerNone;
        state.program_id.reset();
        state.status = DsLinkStatus::kUp;
        return 1;
    }

    const std::string description = ds_session_text();
    DsBeginRequest(DsMessageType::InitServer, kInitial, 0);
    if (!description.empty()) {
        // In Unicode mode the items end in NULs, which is the layout that the string array
        // attribute expects; the counted form goes out as plain data.
        DsSetAttribute(unicode_link() ? DsNstringArray : DsNdata, description.data(),
                       static_cast<int32_t>(description.size()));
    }
    DsSendMessage();
    DsFlush();

    int32_t status = DsNextReply(kInitial, 0);
    // With the check above, attempts 1 to 99 allow up to 99 waits of one timer second each before
    // the handshake gives up.
    for (int attempt = 1; status == 0 && attempt < kReplyAttempts; ++attempt) {
        // A second on the timers' clock: input that is not the reply does not shorten it.
        const auto second = std::chrono::steady_clock::now() + std::chrono::microseconds(al_timer_real_us(1'000'000));
        for (auto now = std::chrono::steady_clock::now(); status == 0 && now < second;
             now = std::chrono::steady_clock::now()) {
            // Waits only for what is left of the second, because unrelated input can end a wait
            // early.
            DsWaitInput(std::chrono::duration_cast<std::chrono::microseconds>(second - now).count());
            status = DsNextReply(kInitial, 0);
        }
    }
    if (status != 1) {
        DS_REPORT("ds_init_server", kDsLevelError, "%s", ds_text(DS_NORESPONSE));
        return 0;
    }
    take_reply(kInitial);
    state.status = DsLinkStatus::kUp;
    return 1;
}

// Only kClosed fails the first test, so a link in state kLost still counts here.
bool ds_link_up() {
    return ds_startup().status != DsLinkStatus::kClosed && !special_server() && has_display_server();
}

void ds_close_server() {
    DsStartupState& state = ds_startup();
    switch (state.status) {
        case DsLinkStatus::kLost:
            log_mesg(LogArea("ds_close_server", "li_init", __LINE__), kLogWarning,
                     "Detected Display Server Termination");
            return;
        case DsLinkStatus::kClosed: return;
        case DsLinkStatus::kUp: break;
    }
    // A session shorter than kShortSession gets its output flushed and a pause before the close
    // request: with start 100, time 109 pauses and time 110 does not.
    if (al_now() - state.start_time < kShortSession) {
        DsFlush();
        platform::pause(2s);
    }
    // In synchronous mode DsSendMessage would wait without limit for an answer from a client that
    // is about to quit.
    ds_set_synchronous(false);
    DsBeginRequest(DsMessageType::CloseServer, 0, 0);
    DsSendMessage();
    DsFlush();
    // Leaves the client time to read the request before the streams are closed under it.
    platform::pause(5s);
    DsCloseStreams();
    state.status = DsLinkStatus::kClosed;
}

// Only records the loss. ds_close_server then logs it and neither writes to the stream nor pauses.
int ds_connection_failed() {
    ds_startup().status = DsLinkStatus::kLost;
    return 0;
}

// Unlike DsFlush, this reports the result of the flush, and -1 when there is no output stream.
int ds_flush() {
    ds_link().wrapped = false;
    return flush_output();
}

int32_t ds_server_type() {
    return ds_startup().server_type;
}

int32_t ds_server_info(std::span<int32_t> values) {
    const DsStartupState& state = ds_startup();
    const std::array<int32_t, 9> all{
        state.server_type,      state.server_values[0], state.server_values[1],
        state.server_values[2], state.server_values[3], state.server_values[4],
        state.server_values[5], state.server_values[6], static_cast<int32_t>(state.server_flags)};
    // Copies no more than the caller has room for: a span of 3 receives the server type and server
    // values 0 and 1.
    std::copy_n(all.begin(), std::min(values.size(), all.size()), values.begin());
    return state.server_type;
}

const std::string& ds_display_host() {
    return ds_startup().display_host;
}

// In Unicode mode the item "lang" with value "D" is appended as the 7 bytes "lang=D" and a NUL.
// That NUL separates the items when DsWriteUTF8StringArray counts and converts them.
void ds_info_item(std::string& text, std::string_view name, std::string_view value) {
    if (!unicode_link()) return label_field_put_text(text, name, value);
    text.append(name).append("=").append(value).push_back('\0');
}

// A missing file adds nothing. Blank lines, lines starting with '#' or '!', lines without a colon
// and lines with an empty value are skipped. The line "  font:  big " yields the item "font" with
// value "big".
void ds_add_ui_resources(std::string& text) {
    StreamPtr file = sopen("{nolog}" + get_qrv_dir() + "/lib/defaults/ui_resources", "r");
    if (!file) return;
    std::string line;
    while (sgets_crlf(line, *file, kLongestResourceLine)) {
        std::string_view entry = line;
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        if (entry.empty() || entry.front() == '#' || entry.front() == '!') continue;
        const size_t colon = entry.find(':');
        if (colon == entry.npos) continue;
        const std::string_view name = entry.substr(0, colon);
        std::string_view value = entry.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        if (value.empty()) continue;
        ds_info_item(text, name, value);
    }
    sclose(file);
}

std::string ds_session_text() {
    const UserRecord& user = user_record();
    std::string text;
    ds_info_item(text, "lang", std::string(1, user.language));
    ds_info_item(text, "user", user.name);
    ds_info_item(text, "wait_sec", std::to_string(user.lockdelay));
    ds_info_item(text, "locale", user.locale.empty() ? "ISO-8859-1" : user.locale);
    ds_info_item(text, "tssmode", TSSmbstore_mode_cached() == StoreMode::kUtfT ? "utf-t" : "legacy");
    ds_info_item(text, "charset", TSSstore_charset());
    ds_info_item(text, "zerowidth", std::to_string(TSSutft_n()));
    ds_info_item(text, "ttversion", tools_version());
    ds_info_item(text, "server_date", ldres_get_value_by_name("server_date").value_or(""));
    ds_info_item(text, "port_set", version_field(kVersionRelease));
    ds_info_item(text, "port_no", version_field(kVersionPortNumber));
    ds_info_item(text, "port_date", version_field(kVersionBuildDate));
    ds_info_item(text, "machine_id", version_field(kVersionMachineId));
    ds_info_item(text, "os_release", version_field(kVersionOsRelease));
    ds_add_ui_resources(text);
    // Only the counted form needs an end mark; in Unicode mode the receiver gets the number of
    // items from the string array.
    if (!unicode_link()) label_field_end(text);
    return text;
}

}  // namespace tarv
