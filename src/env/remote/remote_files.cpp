/*
 * Finds the machine that a file name belongs to, through the one RemoteFileSystem plugged in,
 * which is borrowed and not owned; while none is plugged in, no lookup finds a host.
 */
#include "env/remote/remote_files.h"

#include <cerrno>

#include "env/files/file_names.h"
#include "env/files/name_search.h"
#include "env/log/diagnostics.h"

namespace tarv {

namespace {

RemoteFileSystem* remote_files = nullptr;

}  // namespace

void set_remote_file_system(RemoteFileSystem* files) {
    remote_files = files;
}

RemoteHost* host_node(std::string_view name) {
    // The name is tested before connect is called, so a local name starts no connection. On
    // failure ENOENT replaces whatever errno the attempt left.
    RemoteHost* host = remote_files && is_remote_name(name) ? remote_files->connect(name) : nullptr;
    if (!host) errno = ENOENT;
    return host;
}

RemoteHost* host_explode_node(std::string_view name) {
    const auto plain = without_logon(name, "sopen");
    // A name refused here ends the call before any candidate is tried.
    if (!plain) return nullptr;

    RemoteHost* host = nullptr;
    search_candidates("sopen", *plain, [&](const std::string& candidate) {
        host = host_node(candidate);
        al_trace_printf(kTraceFiles, "host_explode_node(%s), errno %d\n", candidate.c_str(), errno);
        if (host) al_trace_printf(kTraceOpenedFiles, "host_explode_node %s\n", candidate.c_str());
        return host != nullptr;
    });
    al_trace_printf(kTraceFiles, "host_explode_node(%s) %p\n", sopen_last_name().c_str(), static_cast<void*>(host));
    return host;
}

void close_remote_connections() {
    if (remote_files) remote_files->disconnect_all();
}

}  // namespace tarv
