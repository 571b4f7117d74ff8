// The deprecated names are those that 4GL programs know.
#define CURL_DISABLE_DEPRECATION 1

#include "builtins/http/curl_options.h"

#include <algorithm>
#include <iterator>

namespace tarv::builtins {
namespace {

template <class Code>
struct NamedCode {
    std::string_view name;
    Code code;
};

// Sorted by name.
constexpr NamedCode<CURLoption> kLongOptions[] = {
    {"append", CURLOPT_APPEND},
    {"autoreferer", CURLOPT_AUTOREFERER},
    {"buffersize", CURLOPT_BUFFERSIZE},
    {"connect_only", CURLOPT_CONNECT_ONLY},
    {"connecttimeout", CURLOPT_CONNECTTIMEOUT},
    {"connecttimeout_ms", CURLOPT_CONNECTTIMEOUT_MS},
    {"cookiesession", CURLOPT_COOKIESESSION},
    {"crlf", CURLOPT_CRLF},
    {"dirlistonly", CURLOPT_DIRLISTONLY},
    {"dns_cache_timeout", CURLOPT_DNS_CACHE_TIMEOUT},
    {"dns_use_global_cache", CURLOPT_DNS_USE_GLOBAL_CACHE},
    {"failonerror", CURLOPT_FAILONERROR},
    {"filetime", CURLOPT_FILETIME},
    {"followlocation", CURLOPT_FOLLOWLOCATION},
    {"forbid_reuse", CURLOPT_FORBID_REUSE},
    {"fresh_connect", CURLOPT_FRESH_CONNECT},
    {"ftp_create_missing_dirs", CURLOPT_FTP_CREATE_MISSING_DIRS},
    {"ftp_filemethod", CURLOPT_FTP_FILEMETHOD},
    {"ftp_response_timeout", CURLOPT_FTP_RESPONSE_TIMEOUT},
    {"ftp_skip_pasv_ip", CURLOPT_FTP_SKIP_PASV_IP},
    {"ftp_ssl_ccc", CURLOPT_FTP_SSL_CCC},
    {"ftp_use_eprt", CURLOPT_FTP_USE_EPRT},
    {"ftp_use_epsv", CURLOPT_FTP_USE_EPSV},
    {"ftpsslauth", CURLOPT_FTPSSLAUTH},
    {"header", CURLOPT_HEADER},
    {"http_content_decoding", CURLOPT_HTTP_CONTENT_DECODING},
    {"http_transfer_decoding", CURLOPT_HTTP_TRANSFER_DECODING},
    {"http_version", CURLOPT_HTTP_VERSION},
    {"httpauth", CURLOPT_HTTPAUTH},
    {"httpget", CURLOPT_HTTPGET},
    {"httpproxytunnel", CURLOPT_HTTPPROXYTUNNEL},
    {"ignore_content_length", CURLOPT_IGNORE_CONTENT_LENGTH},
    {"infilesize", CURLOPT_INFILESIZE},
    {"ipresolve", CURLOPT_IPRESOLVE},
    {"localport", CURLOPT_LOCALPORT},
    {"localportrange", CURLOPT_LOCALPORTRANGE},
    {"low_speed_limit", CURLOPT_LOW_SPEED_LIMIT},
    {"low_speed_time", CURLOPT_LOW_SPEED_TIME},
    {"maxconnects", CURLOPT_MAXCONNECTS},
    {"maxfilesize", CURLOPT_MAXFILESIZE},
    {"maxredirs", CURLOPT_MAXREDIRS},
    {"netrc", CURLOPT_NETRC},
    {"new_directory_perms", CURLOPT_NEW_DIRECTORY_PERMS},
    {"new_file_perms", CURLOPT_NEW_FILE_PERMS},
    {"nobody", CURLOPT_NOBODY},
    {"noprogress", CURLOPT_NOPROGRESS},
    {"nosignal", CURLOPT_NOSIGNAL},
    {"port", CURLOPT_PORT},
    {"post", CURLOPT_POST},
    {"post301", CURLOPT_POST301},
    {"postfieldsize", CURLOPT_POSTFIELDSIZE},
    {"proxy_transfer_mode", CURLOPT_PROXY_TRANSFER_MODE},
    {"proxyauth", CURLOPT_PROXYAUTH},
    {"proxyport", CURLOPT_PROXYPORT},
    {"proxytype", CURLOPT_PROXYTYPE},
    {"put", CURLOPT_PUT},
    {"resume_from", CURLOPT_RESUME_FROM},
    {"ssh_auth_types", CURLOPT_SSH_AUTH_TYPES},
    {"ssl_sessionid_cache", CURLOPT_SSL_SESSIONID_CACHE},
    {"ssl_verifyhost", CURLOPT_SSL_VERIFYHOST},
    {"ssl_verifypeer", CURLOPT_SSL_VERIFYPEER},
    {"sslengine_default", CURLOPT_SSLENGINE_DEFAULT},
    {"sslversion", CURLOPT_SSLVERSION},
    {"tcp_nodelay", CURLOPT_TCP_NODELAY},
    {"timecondition", CURLOPT_TIMECONDITION},
    {"timeout", CURLOPT_TIMEOUT},
    {"timeout_ms", CURLOPT_TIMEOUT_MS},
    {"timevalue", CURLOPT_TIMEVALUE},
    {"transfertext", CURLOPT_TRANSFERTEXT},
    {"unrestricted_auth", CURLOPT_UNRESTRICTED_AUTH},
    {"upload", CURLOPT_UPLOAD},
    {"use_ssl", CURLOPT_USE_SSL},
    {"verbose", CURLOPT_VERBOSE},
};
constexpr NamedCode<CURLoption> kStringOptions[] = {
    {"cainfo", CURLOPT_CAINFO},
    {"capath", CURLOPT_CAPATH},
    {"cookie", CURLOPT_COOKIE},
    {"cookiefile", CURLOPT_COOKIEFILE},
    {"cookiejar", CURLOPT_COOKIEJAR},
    {"cookielist", CURLOPT_COOKIELIST},
    {"copypostfields", CURLOPT_COPYPOSTFIELDS},
    {"customrequest", CURLOPT_CUSTOMREQUEST},
    {"egdsocket", CURLOPT_EGDSOCKET},
    {"encoding", CURLOPT_ENCODING},
    {"ftp_account", CURLOPT_FTP_ACCOUNT},
    {"ftp_alternative_to_user", CURLOPT_FTP_ALTERNATIVE_TO_USER},
    {"ftpport", CURLOPT_FTPPORT},
    {"interface", CURLOPT_INTERFACE},
    {"keypasswd", CURLOPT_KEYPASSWD},
    {"krblevel", CURLOPT_KRBLEVEL},
    {"netrc_file", CURLOPT_NETRC_FILE},
    {"postfields", CURLOPT_POSTFIELDS},
    {"proxy", CURLOPT_PROXY},
    {"proxyuserpwd", CURLOPT_PROXYUSERPWD},
    {"random_file", CURLOPT_RANDOM_FILE},
    {"range", CURLOPT_RANGE},
    {"referer", CURLOPT_REFERER},
    {"ssh_host_public_key_md5", CURLOPT_SSH_HOST_PUBLIC_KEY_MD5},
    {"ssh_private_keyfile", CURLOPT_SSH_PRIVATE_KEYFILE},
    {"ssh_public_keyfile", CURLOPT_SSH_PUBLIC_KEYFILE},
    {"ssl_cipher_list", CURLOPT_SSL_CIPHER_LIST},
    {"sslcert", CURLOPT_SSLCERT},
    {"sslcerttype", CURLOPT_SSLCERTTYPE},
    {"sslengine", CURLOPT_SSLENGINE},
    {"sslkey", CURLOPT_SSLKEY},
    {"sslkeytype", CURLOPT_SSLKEYTYPE},
    {"url", CURLOPT_URL},
    {"useragent", CURLOPT_USERAGENT},
    {"userpwd", CURLOPT_USERPWD},
};
constexpr NamedCode<CURLINFO> kDoubleInfo[] = {
    {"connect_time", CURLINFO_CONNECT_TIME},
    {"content_length_download", CURLINFO_CONTENT_LENGTH_DOWNLOAD},
    {"content_length_upload", CURLINFO_CONTENT_LENGTH_UPLOAD},
    {"namelookup_time", CURLINFO_NAMELOOKUP_TIME},
    {"pretransfer_time", CURLINFO_PRETRANSFER_TIME},
    {"redirect_time", CURLINFO_REDIRECT_TIME},
    {"size_download", CURLINFO_SIZE_DOWNLOAD},
    {"size_upload", CURLINFO_SIZE_UPLOAD},
    {"speed_download", CURLINFO_SPEED_DOWNLOAD},
    {"speed_upload", CURLINFO_SPEED_UPLOAD},
    {"starttransfer_time", CURLINFO_STARTTRANSFER_TIME},
    {"total_time", CURLINFO_TOTAL_TIME},
};
constexpr NamedCode<CURLINFO> kLongInfo[] = {
    {"filetime", CURLINFO_FILETIME},
    {"header_size", CURLINFO_HEADER_SIZE},
    {"http_connectcode", CURLINFO_HTTP_CONNECTCODE},
    {"httpauth_avail", CURLINFO_HTTPAUTH_AVAIL},
    {"lastsocket", CURLINFO_LASTSOCKET},
    {"num_connects", CURLINFO_NUM_CONNECTS},
    {"os_errno", CURLINFO_OS_ERRNO},
    {"proxyauth_avail", CURLINFO_PROXYAUTH_AVAIL},
    {"redirect_count", CURLINFO_REDIRECT_COUNT},
    {"request_size", CURLINFO_REQUEST_SIZE},
    {"response_code", CURLINFO_RESPONSE_CODE},
    {"ssl_verifyresult", CURLINFO_SSL_VERIFYRESULT},
};
constexpr NamedCode<CURLINFO> kStringInfo[] = {
    {"content_type", CURLINFO_CONTENT_TYPE},
    {"effective_url", CURLINFO_EFFECTIVE_URL},
    {"ftp_entry_path", CURLINFO_FTP_ENTRY_PATH},
};

template <class Code, size_t kCount>
std::optional<Code> look_up(const NamedCode<Code> (&table)[kCount], std::string_view name) {
    const auto* found =
        std::lower_bound(std::begin(table), std::end(table), name,
                         [](const NamedCode<Code>& row, std::string_view key) { return row.name < key; });
    if (found == std::end(table) || found->name != name) return std::nullopt;
    return found->code;
}

}  // namespace

std::optional<CURLoption> long_option(std::string_view name) {
    return look_up(kLongOptions, name);
}
std::optional<CURLoption> string_option(std::string_view name) {
    return look_up(kStringOptions, name);
}
std::optional<CURLINFO> double_info(std::string_view name) {
    return look_up(kDoubleInfo, name);
}
std::optional<CURLINFO> long_info(std::string_view name) {
    return look_up(kLongInfo, name);
}
std::optional<CURLINFO> string_info(std::string_view name) {
    return look_up(kStringInfo, name);
}

}  // namespace tarv::builtins
