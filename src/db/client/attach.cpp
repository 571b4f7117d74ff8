/*
 * Connects the client to database drivers and opens sessions on them, and takes both down again.
 * Attaching starts the driver, agrees on the protocol, introduces the client, and then sends
 * permissions, audit columns and company maps as needed; a failure after the connection is made
 * closes it again. The answer that company maps are missing is no failure here: the request has
 * been carried out, and the maps are sent afterwards. Sessions hold ids given by the driver, so a
 * new connection means attaching each of them again.
 */
#include "db/client/attach.h"

#include <cerrno>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/request_trace.h"
#include "db/client/requests.h"
#include "db/client/roles.h"
#include "db/client/sessions.h"
#include "db/client/state.h"
#include "db/client/trace_records.h"
#include "db/common/company_map.h"
#include "db/protocol/audit_columns.h"
#include "env/files/directories.h"
#include "env/system/host_addresses.h"
#include "env/system/host_names.h"
#include "env/system/tools_version.h"
#include "env/texts/data_languages.h"
#include "env/users/user_record.h"
#include "ipc/server_start.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxDriverVersion = 63;
constexpr size_t kMaxDriverPortVersion = 31;

/// The driver has done what was asked, but lacks the company maps.
bool lacks_company_maps(DbStatus answer) {
    // Callers must test this next to the plain failure test, because the status itself counts as
    // failed.
    return answer.error() == E_QDM_BAD_COMPNR;
}

DbStatus connect(dbc_server& server) {
    // Cleared so that the number in the trace below is not left over from an earlier call.
    errno = 0;
    std::optional<StreamPair> streams = ipc_start_server(server.definition->name);
    if (!streams) {
        trace_request("Client %s failed to connect %d\n", server.definition->name.c_str(), errno);
        return DbFailure{E_QDM_NO_SERVER};
    }
    server.streams = std::move(*streams);
    // A new connection starts in step. If the mark of an old one stayed, can_be_told would keep
    // the client from ever detaching properly.
    server.out_of_step = false;
    ipc_set_loss_handler(*server.streams.input, [](al_stream* input) {
        client_host().server_died();
        // The host is told of the loss first, and only then asked whether it goes on without the
        // driver. The stream may be null here.
        if (input != nullptr && client_host().serves_on_after_server_death()) ipc_ignore_loss(*input, true);
    });
    return {};
}

/// A driver too old to answer the first question may still answer the second. Neither answer is the failure that
/// made the client ask.
void c_query_driver_version(dbc_server& server) {
    const KeepQdmErrno keep;
    ClientState& client = client_state();
    const DbResult<std::string> release = c_inquire(server, kInquireRelease);
    // Both texts belong to the whole client and not to this server, so a later driver that fails
    // the version exchange replaces them. They are cut to 63 and 31 characters.
    client.driver_version = (release ? *release : "unknown, probably 7.1 or older").substr(0, kMaxDriverVersion);
    const DbResult<std::string> port_version = c_inquire(server, kInquirePortVersion);
    client.driver_port_version = (port_version ? *port_version : "").substr(0, kMaxDriverPortVersion);
}

DbStatus c_server_setup(dbc_server& server) {
    std::string version;
    ByteWriter(version).write<int32_t>(kProtocolVersion);
    // Must be the first exchange, since nothing else makes sense to a driver that speaks another
    // protocol. Its failure is the only one that ends the setup.
    if (const DbResult<std::string> agreed = c_exe_system(server, kSystemVersion, version); !agreed) {
        c_query_driver_version(server);
        return agreed.status();
    }
    // The length is sent in a single byte before the name, so the name may have no more than 255
    // characters. The specification follows without a length.
    const std::string name = server.definition->name.substr(0, UINT8_MAX);
    // The driver only learns from these; one that fails has traced why.
    static_cast<void>(c_exe_system(server, kSystemEnvironment,
                                   static_cast<char>(name.size()) + name + server.definition->specification));
    for (const std::string& setting : client_state().server_settings) {
        // Each setting ends in a zero byte, which the string would not send by itself.
        static_cast<void>(c_exe_system(server, kSystemSetting, setting + '\0'));
    }
    if (server.in_process()) {
        static_cast<void>(c_exe_system(server, kSystemSetting, formatted("QRV_LOCALE=%s", current_locale().name)));
    }
    return {};
}

/// Which installation the client belongs to. Drivers share dictionaries between the clients of one.
std::string ipc_env_ident() {
    const std::string place = al_get_qrv_rem().value_or(get_qrv_dir() + '@' + to_lower(get_host_name()));
    // The host name is in lower case, so that clients that spell it differently still get the same
    // identity. The directory keeps its spelling.
    return place + ' ' + user_record().pacc;
}

AttServerRequest attach_request(const dbc_server& server) {
    AttServerRequest request;
    request.server_id = server.server_id;
    request.logon_name = client_state().logon_name;
    request.tools_version = al_tools_obj_path();
    // The key tells the driver which company maps the client uses. If it does not have them, its
    // answer leads to c_send_compnr, which sends the same key with the maps.
    request.compnr_map_key = compnr_map_key_get();
    request.no_references = client_state().no_references;
    // Joins installation, package combination, server name and specification with blanks. A
    // difference in any of them gives the driver another identity.
    request.identity = ipc_env_ident() + ' ' + server.definition->name + ' ' + server.definition->specification;
    for (const DataLanguage& language : al_data_langs()) request.languages.push_back({language.code, language.status});
    return request;
}

DbStatus accept_driver(dbc_server& server, const AttServerAnswer& answer) {
    const std::string peer = ipc_peer_host(*server.streams.input);
    // An empty peer name means that the driver runs on this machine, and then the address stays 0.
    server.on_this_host = peer.empty();
    server.host_addr = server.on_this_host ? 0 : blat_host_addr(peer);
    // The answer is stored before it is judged, because the traces of a refusal print these fields
    // from the server.
    server.driver_pid = answer.pid;
    server.max_sessions = static_cast<uint32_t>(answer.max_sessions);
    server.level = answer.level;
    server.session_idle_limit = answer.max_session_schedule;
    // Both this test and the next come after a successful attach, so the driver already counts the
    // client in. The caller undoes that by detaching.
    if (answer.sql_protocol != kSqlProtocol) {
        trace_request("<- ATT_SERVER failed; incompatible SQL protocol => do detach\n");
        return DbFailure{E_QDM_WRONG_VERSION};
    }
    // Client and driver must agree on whether text is Unicode. A mismatch in either direction is
    // refused.
    if (((server.level & kLevelUnicode) != 0) != TSSis_utft()) {
        trace_request("<- ATT_SERVER incompatible TssMode: id %p pid %d sessions %u level %#o\n", address(server),
                      server.driver_pid, server.max_sessions, server.level);
        return c_failure(E_QDM_CONFIG, "TssMode configuration", "Incompatible TssMode for server %s\n",
                         server.definition->name.c_str());
    }
    trace_request("<- ATT_SERVER ok: id %p pid %d sessions %u level %#o SQL protocol %d%s\n", address(server),
                  server.driver_pid, server.max_sessions, server.level, answer.sql_protocol,
                  server.in_process() ? " (combo driver)" : "");
    if (qdm_debugging(kQdmDebugState)) c_dump_state("attach server");
    return {};
}

/// A driver that has not taken the permissions would not enforce them, and must not be used.
DbStatus c_permission(dbc_server& server) {
    trace_request("-> PERMISSION: send permissions to server %p\n", address(server));
    const DbStatus result = c_request(server, dbc_send_roles());
    trace_request("<- PERMISSION: sending done\n");
    // Missing maps do not mean that the permissions were turned down, so that answer becomes
    // success. Any other failure ends the attach.
    return lacks_company_maps(result) ? DbStatus() : result;
}

void c_auditcols(dbc_server& server) {
    if (!server.is_audit()) {
        trace_request("-- AUDITCOLS: auditcols not sent to server %p (not an audit server)\n", address(server));
        return;
    }
    trace_request("-> AUDITCOLS: send auditcols to server %p\n", address(server));
    // Unlike the permissions, a failure here does not stop the attach.
    static_cast<void>(c_request(server, auditcols_send()));
    trace_request("<- AUDITCOLS: sending done\n");
}

SendCompnrRequest compnr_write_maps() {
    SendCompnrRequest request{.map_key = compnr_map_key_get(), .specs = {}};
    for (const compnr_spec& spec : compnr_specs()) {
        request.specs.push_back({spec.spec, {}});
        for (const PhysicalCompany& company : spec.map.physicals) {
            // The last entry of the list is the one pushed just above, so the groups of each
            // specification end up under their own entry. A specification without physical
            // companies is sent with an empty list.
            request.specs.back().groups.push_back({company.number, company.logicals});
        }
    }
    return request;
}

DbStatus c_send_compnr(dbc_server& server) {
    trace_request("compnr map information missing\n");
    trace_request("-> SEND_COMPNR\n");
    if (const DbStatus sent = c_request(server, compnr_write_maps()); !sent) {
        trace_request("<- SEND_COMPNR failed error %d\n", sent.error());
        return sent;
    }
    trace_request("<- SEND_COMPNR ok\n");
    return {};
}

// Runs the steps in the order that the driver needs. The answer to the attach request is kept to
// the end, since it decides whether the maps are sent; permissions and audit columns go out before
// them.
DbStatus introduce_client(dbc_server& server) {
    if (const DbStatus set_up = c_server_setup(server); !set_up) return set_up;
    const AttServerRequest request = attach_request(server);
    trace_request("-> ATT_SERVER: server_id %d name '%s' type %u fformat %d tools VRC %s SQL protocol %d\n",
                  server.server_id, server.definition->name.c_str(), server.definition->flags, request.fformat,
                  request.tools_version.c_str(), request.sql_protocol);
    AttServerAnswer answer;
    const DbStatus attached = c_request(server, request, answer);
    // An answer that only lacks the maps still fills in the pid, level and limits, so it goes on
    // to accept_driver like a full success.
    if (!attached && !lacks_company_maps(attached)) {
        trace_request("<- ATT_SERVER failed error %d => do detach\n", attached.error());
        return attached;
    }
    if (const DbStatus accepted = accept_driver(server, answer); !accepted) return accepted;
    if (const DbStatus permitted = c_permission(server); !permitted) return permitted;
    if (auditcols_in_force()) c_auditcols(server);
    return lacks_company_maps(attached) ? c_send_compnr(server) : DbStatus();
}

/// Its own failure would hide the one that made it necessary.
void abandon(dbc_server& server) {
    // A detach that fails returns with the streams still open, so they are closed here in any
    // case. After a detach that worked, the second close finds nothing connected.
    static_cast<void>(c_det_server(server));
    c_close_server_streams(server);
}

/// The driver ends a session that it cannot be told about when the connection closes.
bool can_be_told(const dbc_server& server) {
    return server.connected() && !server.out_of_step;
}

}  // namespace

DbStatus c_att_server(dbc_server& server) {
    // A failed start leaves no streams behind, so there is nothing to abandon yet.
    if (const DbStatus connected = connect(server); !connected) return connected;
    const DbStatus introduced = introduce_client(server);
    if (!introduced) abandon(server);
    return introduced;
}

DbStatus c_det_server(dbc_server& server) {
    trace_request("-> DET_SERVER %p\n", address(server));
    // No request is sent, yet this counts as success and goes on to close the streams. Only a
    // driver that fails to answer the request properly leaves them open, for the caller to close.
    if (!can_be_told(server)) {
        trace_request("<- DET_SERVER ok (driver not activated)\n");
    } else if (const DbStatus detached = c_request(server, DetServerRequest{}); !detached) {
        trace_request("<- DET_SERVER failed error %d\n", detached.error());
        return detached;
    } else {
        trace_request("<- DET_SERVER ok\n");
    }
    c_close_server_streams(server);
    return {};
}

void c_close_server_streams(dbc_server& server) {
    // The loss is ignored before the streams are dropped, or the handler set in connect could take
    // this close for the death of the server.
    if (server.connected()) ipc_ignore_loss(*server.streams.input, true);
    server.streams = {};
}

DbStatus c_reattach_server(dbc_server& server) {
    // A connection that still stands is left alone, and so are its sessions and their ids.
    if (server.connected()) return {};
    // The exact reason is replaced by the general one, that there is no server; the traces of the
    // attach tell more.
    if (!c_att_server(server)) return DbFailure{E_QDM_NO_SERVER};
    for (const auto& session : server.sessions) {
        const DbStatus attached = c_att_session(*session);
        if (attached) continue;
        abandon(server);  // or the other sessions would go on without their ids
        return attached;
    }
    return {};
}

DbStatus c_att_session(dbc_session& session) {
    dbc_server& server = *session.server;
    const dbc_transaction& transaction = *session.transaction;
    trace_request("-> ATT_SESSION trans_id %d name '%s' on server %p\n", transaction.trans_id, transaction.name.c_str(),
                  address(server));
    AttSessionAnswer answer;
    const DbStatus attached = c_request(server, AttSessionRequest{transaction.name}, answer);
    if (!attached && !lacks_company_maps(attached)) {
        trace_request("<- ATT_SESSION on server %p failed, error %d\n", address(server), attached.error());
        return attached;
    }
    // The new id replaces one from an earlier connection. It is stored before the maps are sent,
    // so the session has its id even if that step fails.
    session.s_id = answer.s_id;
    trace_request("<- ATT_SESSION ok s_id %d on server %p\n", session.s_id, address(server));
    blat_db_server_session(SessionEvent::kAttached, session);
    return lacks_company_maps(attached) ? c_send_compnr(server) : DbStatus();
}

DbStatus c_det_session(dbc_session& session) {
    dbc_server& server = *session.server;
    trace_request("-> DET_SESSION t_id %d s_id %d server %p\n", session.transaction->trans_id, session.s_id,
                  address(server));
    // Without a usable connection the session counts as ended. No event is reported then, unlike
    // after a real detach.
    if (!can_be_told(server)) {
        trace_request("<- DET_SESSION ok (driver not activated)\n");
        return {};
    }
    if (const DbStatus detached = c_request(server, DetSessionRequest{.s_id = session.s_id}); !detached) {
        trace_request("<- DET_SESSION s_id %d failed on server %p error %d\n", session.s_id, address(server),
                      detached.error());
        return detached;
    }
    trace_request("<- DET_SESSION s_id %d ok on server %p\n", session.s_id, address(server));
    blat_db_server_session(SessionEvent::kDetached, session);
    return {};
}

// Filled only when a driver turns down the version exchange, so after a normal attach it says
// nothing about that driver.
const std::string& c_driver_version() {
    return client_state().driver_version;
}

const std::string& c_driver_ident_q() {
    return client_state().driver_port_version;
}

}  // namespace tarv
