#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/protocol/server_messages.h"
#include "db/protocol/table_description.h"
#include "db/protocol/table_messages.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/support/recording_layer.h"
#include "env/streams/memory_stream.h"
#include "env/users/user_record.h"
#include "support/programs.h"

namespace tarv::driver::test {

template <class Request>
std::string request_bytes(const Request& request) {
    const StreamPtr out = smemopen("w");
    encode_request(*out, request);
    return std::string(*smem_contents(*out));
}

/// Starts this process as the driver program, logging into the present environment: a test's environment is not that
/// of the test before it.
void start_driver_program();

using tarv::test::in_own_process;

/// What a test may change of the process's driver, and gets back when it ends: the user, the settings, the
/// properties of the layer, the traces and the roles.
class DriverGlobals {
public:
    DriverGlobals();
    ~DriverGlobals();
    DriverGlobals(const DriverGlobals&) = delete;
    DriverGlobals& operator=(const DriverGlobals&) = delete;

private:
    UserRecord user_;
    DriverSettings settings_;
    dbs_server_property properties_;
    uint32_t trace_;
    std::string trace_selection_;
};

/// Switches on every trace of the driver and of its query processor, which then go to nowhere. The driver's
/// globals give them up again.
void trace_everything();

/// This process as a driver on a `RecordingLayer`, and a client's way to talk to it. It needs an environment.
class AttachedDriver : private DriverGlobals {
public:
    /// Attaches the server with three data languages, maps company 200 of the package "tc" onto 100, and opens a
    /// session.
    AttachedDriver();
    ~AttachedDriver();

    static AttServerRequest attach_request();

    /// The answer's bytes; nothing when the driver ends the conversation.
    static std::optional<std::string> exchange(std::string request);

    template <class Request>
    static typename Request::Answer call(const Request& request) {
        typename Request::Answer answer;
        if constexpr (std::is_same_v<Request, ExeDbCntrRequest>) answer.command = request.command;
        if constexpr (std::is_same_v<Request, ExeBlobRequest>) answer.action = request.action;
        std::string bytes = exchange(request_bytes(request)).value();
        if (!decode(*smemopen_fixed(bytes, "r"), answer)) throw std::runtime_error("malformed answer");
        return answer;
    }

    // Each gives the return value.
    int32_t send(const TableDescription& description) const {
        return call(DdInfoTableRequest{s_id, description}).retval;
    }
    int32_t command(TransactionCommand code) const;

    dbs_session& session() const;

    RecordingLayer* layer;
    int32_t s_id = 0;
};

}  // namespace tarv::driver::test
