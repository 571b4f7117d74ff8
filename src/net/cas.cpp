#include "net/cas.h"

#include <cstdio>
#include <cstring>

#include "env/files/directories.h"
#include "env/settings/resources.h"
#include "net/curl_library.h"
#include "xml/context.h"
#include "xml/node.h"
#include "xml/parser.h"
#include "xml/tree.h"

namespace tarv {
namespace {

constexpr size_t kStackUrl = 1024;

bool may_stand_in_url(std::string_view value) {
    for (const char c : value)
        if (c == '&' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

/// The step that the parser runs first, remembered at the first set-up.
PostPerformStep remembered_xml_step = nullptr;

std::string& shared_xml_error() {
    static std::string text;
    return text;
}

xml_context& library_context() {
    static xml_context& context = *new xml_context;
    return context;
}

xml_node* first_element(xml_node* node) {
    while (node && node->type != XmlType::kElement) node = node->next;
    return node;
}

std::string_view first_child_text(const xml_node& element) {
    return element.first_child && element.first_child->type == XmlType::kData ? element.first_child->text()
                                                                              : std::string_view();
}

/// One block: the record, then its texts.
cas_serviceresponse* make_response(int32_t type, std::optional<std::string_view> text1,
                                   std::optional<std::string_view> text2, std::optional<std::string_view> ticket) {
    size_t size = sizeof(cas_serviceresponse);
    for (const auto& text : {text1, text2, ticket})
        if (text) size += text->size() + 1;
    auto* record = static_cast<cas_serviceresponse*>(commcurl_malloc(kCasServiceResponse, size));
    record->type = type;
    char* place = reinterpret_cast<char*>(record + 1);
    auto store = [&](const std::optional<std::string_view>& text) -> const char* {
        if (!text) return nullptr;
        char* stored = place;
        if (!text->empty()) std::memcpy(stored, text->data(), text->size());
        stored[text->size()] = '\0';
        place += text->size() + 1;
        return stored;
    };
    record->text1 = store(text1);
    record->text2 = store(text2);
    record->proxy_ticket = store(ticket);
    return record;
}

cas_serviceresponse* response_of(xml_node* nodes) {
    xml_node* root = first_element(nodes);
    if (!root || !root->is_named("cas:serviceResponse")) return make_response(0, {}, {}, {});
    xml_node* answer = first_element(root->first_child);
    if (!answer) return make_response(0, {}, {}, {});
    if (answer->is_named("cas:authenticationSuccess")) {
        xml_node* user = first_element(answer->first_child);
        if (!user || !user->is_named("cas:user")) return make_response(1, {}, {}, {});
        std::string_view text = first_child_text(*user);
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) return make_response(1, {}, text, {});
        return make_response(1, text.substr(0, colon), text.substr(colon + 1), {});
    }
    if (answer->is_named("cas:proxySuccess")) {
        xml_node* ticket = first_element(answer->first_child);
        if (!ticket || !ticket->is_named("cas:proxyTicket")) return make_response(3, {}, {}, {});
        return make_response(3, {}, {}, first_child_text(*ticket));
    }
    if (answer->is_named("cas:authenticationFailure") || answer->is_named("cas:proxyFailure")) {
        const xml_attribute* code = answer->find_attribute("code");
        return make_response(2, code ? code->value() : std::string_view(), first_child_text(*answer), {});
    }
    return make_response(0, {}, {}, {});
}

void delete_nodes(xml_node*& nodes, xml_context& context) {
    if (nodes) xmlDeleteList(XmlRange{nodes, nullptr}, context);
    nodes = nullptr;
}

}  // namespace

std::optional<std::string> cas_build_url(
    std::string_view base, std::string_view endpoint,
    std::initializer_list<std::pair<const char*, std::optional<std::string_view>>> parameters) {
    std::string url(base);
    if (!url.ends_with('/')) url += '/';
    url += endpoint;
    char separator = '?';
    for (const auto& [name, value] : parameters) {
        if (!value) continue;
        if (!may_stand_in_url(*value)) return std::nullopt;
        url.append(1, separator).append(name).append(1, '=').append(*value);
        separator = '&';
    }
    return url;
}

CURLcode curl_setopt_args(CURL* handle, std::string_view base, std::string_view endpoint,
                          std::initializer_list<std::pair<const char*, std::optional<std::string_view>>> parameters) {
    std::optional<std::string> url = cas_build_url(base, endpoint, parameters);
    if (!url) return CURLE_URL_MALFORMAT;
    if (url->size() + 1 <= kStackUrl) {
        char buffer[kStackUrl];
        std::memcpy(buffer, url->c_str(), url->size() + 1);
        return curl_library().easy_setopt(handle, CURLOPT_URL, buffer);
    }
    char* block = commcurl_strdup(kCommcurlCasUrl, url->c_str());
    const CURLcode code = curl_library().easy_setopt(handle, CURLOPT_URL, block);
    commcurl_free(block);
    return code;
}

namespace {
Absent flag(bool on) {
    return on ? Absent("true") : Absent();
}
}  // namespace

CURLcode cas_url_login(CURL* handle, std::string_view base, Absent service, bool renew, bool gateway) {
    return curl_setopt_args(handle, base, "login",
                            {{"service", service}, {"renew", flag(renew)}, {"gateway", flag(gateway)}});
}

CURLcode cas_url_logout(CURL* handle, std::string_view base, Absent url) {
    return curl_setopt_args(handle, base, "logout", {{"url", url}});
}

CURLcode cas_url_proxy(CURL* handle, std::string_view base, Absent pgt, Absent target_service) {
    return curl_setopt_args(handle, base, "proxy", {{"pgt", pgt}, {"targetService", target_service}});
}

CURLcode cas_url_validate(CURL* handle, std::string_view base, std::string_view endpoint, Absent service, Absent ticket,
                          Absent pgt_url, bool renew) {
    return curl_setopt_args(handle, base, endpoint,
                            {{"service", service}, {"ticket", ticket}, {"pgtUrl", pgt_url}, {"renew", flag(renew)}});
}

CURLcode cas_url_proxy_validate(CURL* handle, std::string_view base, Absent service, Absent ticket, Absent pgt_url,
                                bool renew) {
    return cas_url_validate(handle, base, "proxyValidate", service, ticket, pgt_url, renew);
}

CURLcode cas_url_service_validate(CURL* handle, std::string_view base, Absent service, Absent ticket, Absent pgt_url,
                                  bool renew) {
    return cas_url_validate(handle, base, "serviceValidate", service, ticket, pgt_url, renew);
}

CURLcode cas_service_response(CURL* handle) {
    const CURLcode code = commcurl_collect_received(handle);
    if (code != CURLE_OK) return code;
    if (!remembered_xml_step) remembered_xml_step = cas_response_data;
    commcurl_set_postperform(handle, cas_response_parse);
    return CURLE_OK;
}

PostPerformSlot* cas_response_data(CURL* handle, CURLcode code) {
    commcurl_private* record = commcurl_private_of(handle);
    if (!record) return nullptr;
    std::string& error = record->xml_error ? *record->xml_error : shared_xml_error();
    xml_context& context = record->context ? *record->context : library_context();
    delete_nodes(record->nodes, context);
    error.clear();
    if (code == CURLE_OK) {
        ParsedXml parsed =
            xml_parse_memory(std::string_view(record->received ? record->received : "", record->received_length),
                             static_cast<XmlSpace>(record->whitespace), context,
                             record->text_converter ? record->text_converter : xmlUtf8ToCirvanter);
        record->nodes = parsed.first;
        error = parsed.error;
    }
    commcurl_free(record->received);
    record->received = nullptr;
    record->received_length = 0;
    return &record->next_step;
}

PostPerformSlot* cas_response_parse(CURL* handle, CURLcode code) {
    // the XML step's hand-on is the parser's, so the rest of the chain runs after it
    PostPerformSlot* next = (remembered_xml_step ? remembered_xml_step : cas_response_data)(handle, code);
    commcurl_private* record = commcurl_private_of(handle);
    if (!record) return next;
    commcurl_free_response(*record);
    if (!record->nodes) return next;
    record->response = response_of(record->nodes);
    delete_nodes(record->nodes, record->context ? *record->context : library_context());
    return next;
}

cas_serviceresponse* cas_parse_answer(std::string_view answer, xml_context& context, std::string& error) {
    ParsedXml parsed = xml_parse_memory(answer, XmlSpace::kByLines, context);
    error = parsed.error;
    if (!parsed.first) return nullptr;
    cas_serviceresponse* response = response_of(parsed.first);
    delete_nodes(parsed.first, context);
    return response;
}

int32_t cas_response_type(const commcurl_private& record) {
    return record.response ? record.response->type : 0;
}

namespace {
std::string_view text_of(const commcurl_private& record, int32_t type, const char* cas_serviceresponse::*field) {
    if (!record.response || record.response->type != type || !(record.response->*field)) return {};
    return record.response->*field;
}
}  // namespace

std::string_view cas_user(const commcurl_private& record) {
    return text_of(record, 1, &cas_serviceresponse::text2);
}
std::string_view cas_failure_code(const commcurl_private& record) {
    return text_of(record, 2, &cas_serviceresponse::text1);
}
std::string_view cas_failure_text(const commcurl_private& record) {
    return text_of(record, 2, &cas_serviceresponse::text2);
}

std::optional<SsoConfig> sso_config_read() {
    const std::string path = get_qrv_dir() + "/lib/sso_config";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return std::nullopt;
    std::fclose(file);
    SsoConfig config;
    al_resource table[] = {
        {.name = "sso_location", .value = &config.sso_location, .default_text = "", .max_length = 1023},
        {.name = "generic_user", .value = &config.generic_user, .default_text = "", .max_length = 1023},
        {.name = "gu_passwd", .value = &config.gu_passwd, .default_text = "", .max_length = 1023},
    };
    ldres_load_file("lib/sso_config", table);
    return config;
}

}  // namespace tarv
