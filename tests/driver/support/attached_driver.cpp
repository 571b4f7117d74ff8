/*
 * Sets this process up as a driver for a test and puts its global state back afterwards.
 * DriverGlobals copies that state when it is built and writes it back when destroyed. As the base
 * of AttachedDriver it does the first before anything is attached and the second after the server
 * is detached. Requests travel as bytes through the dispatcher, just as the answers do.
 */
#include "driver/support/attached_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "db/query/diagnostics.h"
#include "driver/common/log.h"
#include "driver/framework/rows/roles.h"
#include "driver/framework/server/dispatch.h"
#include "driver/framework/server/server.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/trace/trace_log.h"
#include "support/programs.h"

namespace tarv::driver::test {

// QRV must be set in the environment, because a string cannot be made from a null pointer.
void start_driver_program() {
    // The process keeps the paths that it worked out first, and the environment of each test is a new one.
    const std::string root = std::getenv("QRV");
    set_qrv_dir(root);
    al_set_qrv_tmp(root + "/tmp");
    log_set_progname("driver", kLogFile, /*reopen=*/true);
}

DriverGlobals::DriverGlobals()
    : user_(user_record()),
      settings_(dbs_settings()),
      properties_(dbs_properties()),
      trace_(TT_SQL_TRACE),
      trace_selection_(blat_selection().text()) {}

DriverGlobals::~DriverGlobals() {
    // The log is closed while the settings are still those of the test. The roles have no saved
    // copy and are simply forgotten.
    dbs_log_close();
    dbs_forget_roles();
    user_record() = user_;
    dbs_settings() = settings_;
    dbs_properties() = properties_;
    TT_SQL_TRACE = trace_;
    blat_set_selection(trace_selection_);
    blat_close();
}

void trace_everything() {
    // The settings come first, so that they are in place when the log is started.
    dbs_settings().dbslog = kDbsLogAny;
    dbs_settings().dbslog_name = "/dev/null";
    dbs_log_start();
    TT_SQL_TRACE = ~0U;
}

AttachedDriver::AttachedDriver() {
    start_driver_program();
    auto recording = std::make_unique<RecordingLayer>();
    // Taken before the move, which leaves the unique_ptr empty; the driver owns the layer from
    // then on.
    layer = recording.get();
    dbs_set_layer(std::move(recording));
    call(attach_request());
    // Sends the map that the attach request named by its key, before a session is opened.
    call(SendCompnrRequest{"maps", {{"tc", {{100, {200}}}}}});
    s_id = call(AttSessionRequest{"main"}).s_id;
    // Drops the calls recorded so far, so that a test sees only its own.
    layer->take_calls();
}

AttachedDriver::~AttachedDriver() {
    dbs_detach_server();
}

AttServerRequest AttachedDriver::attach_request() {
    return {.logon_name = "tarv",
            .tools_version = "du7.6_r",
            .compnr_map_key = "maps",
            .identity = "test",
            .languages = {{"en   ", 'b'}, {"nl   ", 'a'}, {"de   ", 'a'}}};
}

std::optional<std::string> AttachedDriver::exchange(std::string request) {
    const StreamPtr out = smemopen("w");
    // Without an answer, call() throws when it takes the value.
    if (!dbs_dispatch_request(*smemopen_fixed(request, "r"), *out)) return std::nullopt;
    return std::string(*smem_contents(*out));
}

int32_t AttachedDriver::command(TransactionCommand code) const {
    return call(ExeDbCntrRequest{s_id, transaction_command_word(code), {}}).retval;
}

dbs_session& AttachedDriver::session() const {
    return *dbs_find_session(s_id);
}

}  // namespace tarv::driver::test
