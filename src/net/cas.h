// Single sign-on through a CAS server (protocol 2.0): request URLs on an easy handle, the XML answer parsed into a
// service-response record after the transfer, and the configuration file lib/sso_config.
#pragma once

#include <curl/curl.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/http_client.h"

namespace tarv {

/// Base URL, "/" unless it ends in one, the endpoint, and the pairs whose value is present after "?" and "&". Values go
/// in as they stand (callers escape them), so one with "&", "#" or a control character is refused with
/// CURLE_URL_MALFORMAT and the URL stays as it was. Otherwise libcurl's result of setting CURLOPT_URL.
CURLcode curl_setopt_args(CURL* handle, std::string_view base, std::string_view endpoint,
                          std::initializer_list<std::pair<const char*, std::optional<std::string_view>>> parameters);
/// The URL that curl_setopt_args would set; nothing for a refused value.
std::optional<std::string> cas_build_url(
    std::string_view base, std::string_view endpoint,
    std::initializer_list<std::pair<const char*, std::optional<std::string_view>>> parameters);

using Absent = std::optional<std::string_view>;

CURLcode cas_url_login(CURL* handle, std::string_view base, Absent service, bool renew, bool gateway);
CURLcode cas_url_logout(CURL* handle, std::string_view base, Absent url);
CURLcode cas_url_proxy(CURL* handle, std::string_view base, Absent pgt, Absent target_service);
CURLcode cas_url_proxy_validate(CURL* handle, std::string_view base, Absent service, Absent ticket, Absent pgt_url,
                                bool renew);
CURLcode cas_url_service_validate(CURL* handle, std::string_view base, Absent service, Absent ticket, Absent pgt_url,
                                  bool renew);
CURLcode cas_url_validate(CURL* handle, std::string_view base, std::string_view endpoint, Absent service, Absent ticket,
                          Absent pgt_url, bool renew);

/// Makes the handle's next transfers collect their answer and parse it; 0, or libcurl's code when the write function
/// was refused (the first step then stays as it was).
CURLcode cas_service_response(CURL* handle);

/// The post-perform steps: the answer parsed as XML into the record's node list, and the CAS parser over it.
PostPerformSlot* cas_response_data(CURL* handle, CURLcode code);
PostPerformSlot* cas_response_parse(CURL* handle, CURLcode code);

/// Parses an answer without a transfer: the record that cas_response_parse would make; null for no XML, with the
/// reader's message in `error`.
cas_serviceresponse* cas_parse_answer(std::string_view answer, xml_context& context, std::string& error);

int32_t cas_response_type(const commcurl_private& record);
/// Empty unless the record is of the right type.
std::string_view cas_user(const commcurl_private& record);
std::string_view cas_failure_code(const commcurl_private& record);
std::string_view cas_failure_text(const commcurl_private& record);

struct SsoConfig {
    std::string sso_location, generic_user, gu_passwd;  // each at most 1023 bytes
};

/// Reads lib/sso_config under the environment; nothing when it cannot be opened.
std::optional<SsoConfig> sso_config_read();

}  // namespace tarv
