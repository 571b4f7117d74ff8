// Single sign-on: a fresh proxy ticket from the CAS server for every logon on the remote host, over libcurl.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::Application {

/// Reserves the pool "curl" and starts libcurl on it, and keeps what every ticket request needs: the proxy-granting
/// ticket, the CAS server's base URL and the target service of `host` and `root`. False, with `error`, when libcurl
/// cannot be started.
bool hollin_sso_init(std::string_view granting_ticket, std::string_view cas_url, std::string_view host,
                     std::string_view root, std::string& error);
bool hollin_sso_active();
/// At Exit: libcurl's global clean-up and the release of the pool.
void hollin_sso_cleanup();

/// The target service: "erp://", the host and the root escaped for a URL; empty when it is longer than 2,047 bytes.
std::string cas_target_service(std::string_view host, std::string_view root);

/// A proxy ticket for the target service; none, with `error`, when the CAS server gives none.
std::optional<std::string> cas_get_proxy_ticket(std::string& error);

/// Turns libcurl's trace of the ticket requests on or off (HOLLIN_TRACE_CURL).
void hollin_set_curl_trace(bool on);
/// libcurl's debug callback: its lines to the trace file, else to standard error, with the tickets hidden.
int hollin_curl_trace(CURL* handle, curl_infotype type, char* data, size_t size, void* user);
/// A trace text with the ticket values of a request URL and of a CAS answer shown as "********".
std::string hollin_hide_tickets(std::string_view text);

}  // namespace tarv::Application
