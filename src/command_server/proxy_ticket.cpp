#include "command_server/proxy_ticket.h"

#include <cstdio>
#include <new>

#include "command_server/stream/trace.h"
#include "memory/allocator.h"
#include "net/cas.h"
#include "net/http_client.h"
#include "net/url_escape.h"
#include "util/strings.h"
#include "xml/context.h"
#include "xml/node.h"

namespace tarv::Application {
namespace {

constexpr int64_t kCurlBlockSize = 5120;
constexpr int64_t kXmlBlockSize = 1024;
constexpr size_t kTargetRoom = 2048;
constexpr size_t kTicketRoom = 256;
constexpr size_t kErrorRoom = 2048;
constexpr int32_t kCasFailure = 2;
constexpr int32_t kCasProxySuccess = 3;
constexpr std::string_view kHidden = "********";

struct SsoSettings {
    bool active = false;
    int pool = 0;
    std::string granting_ticket;
    std::string cas_url;
    std::string target_service;
};

SsoSettings& settings() {
    static SsoSettings kept;
    return kept;
}

bool curl_trace = false;

const char* xml_color_name(int) {
    return "testxml context";
}

std::string cut(std::string_view text, size_t room) {
    return std::string(text.substr(0, room - 1));
}

/// The work area of the answer's XML: a context of its own in the pool "testxml", released after each request.
class AnswerContext {
public:
    AnswerContext() : pool_(mal_reserve_id(0, kXmlBlockSize, xml_color_name, "testxml")) {
        void* block =
            pool_ ? mal_allocater_c(0, sizeof(xml_context), kMalById | kMalHeader | kMalZero, pool_) : nullptr;
        if (!block) return;
        context_ = new (block) xml_context;
        xml_check_node("CreateContext", nullptr, context_);
    }
    ~AnswerContext() {
        if (context_) {
            context_->~xml_context();
            mal_free(context_);
        }
        if (pool_) mal_free_id(pool_);
    }
    AnswerContext(const AnswerContext&) = delete;
    AnswerContext& operator=(const AnswerContext&) = delete;

    xml_context* get() const { return context_; }

private:
    int pool_;
    xml_context* context_ = nullptr;
};

std::string curl_error(CURLcode code) {
    return formatted("cURL error: %d - %s", static_cast<int>(code), curl_library().easy_strerror(code));
}

void print_trace_line(const char* prefix, std::string_view line, bool add_line_end) {
    const int length = static_cast<int>(line.size());
    if (hollin_tracing()) {
        hollin_trace(add_line_end ? "Curl: %s %.*s\n" : "Curl: %s %.*s", prefix, length, line.data());
    } else {
        std::fprintf(stderr, add_line_end ? "Curl: %s %.*s\n" : "Curl: %s %.*s", prefix, length, line.data());
    }
}

}  // namespace

std::string cas_target_service(std::string_view host, std::string_view root) {
    return erp_url_build(host, root, kTargetRoom);
}

bool hollin_sso_init(std::string_view granting_ticket, std::string_view cas_url, std::string_view host,
                     std::string_view root, std::string& error) {
    SsoSettings& kept = settings();
    if (!kept.active) {
        kept.pool = mal_reserve_id(0, kCurlBlockSize, curl_color_name, "curl");
        if (kept.pool == 0) {
            error = "the memory pool of libcurl cannot be reserved";
            return false;
        }
        if (const int code = commcurl_init_reserved(kept.pool); code != CURLE_OK) {
            error = curl_error(static_cast<CURLcode>(code));
            mal_free_id(kept.pool);
            kept.pool = 0;
            return false;
        }
        kept.active = true;
    }
    kept.granting_ticket = granting_ticket;
    kept.cas_url = cas_url;
    kept.target_service = cas_target_service(host, root);
    return true;
}

bool hollin_sso_active() {
    return settings().active;
}

void hollin_sso_cleanup() {
    SsoSettings& kept = settings();
    if (!kept.active) return;
    commcurl_shutdown(nullptr);
    kept = SsoSettings();
}

std::optional<std::string> cas_get_proxy_ticket(std::string& error) {
    const SsoSettings& kept = settings();
    const auto fail = [&error](std::string text) -> std::optional<std::string> {
        error = cut(text, kErrorRoom);
        return std::nullopt;
    };
    CURL* handle = commcurl_easy_init();
    if (!handle) return fail(curl_error(CURLE_FAILED_INIT));
    struct Cleanup {
        CURL* handle;
        ~Cleanup() { commcurl_easy_cleanup(handle); }
    } cleanup{handle};

    const std::string ticket = url_escape(kept.granting_ticket, EscapeTable::kGeneral);
    const std::string service = url_escape(kept.target_service, EscapeTable::kGeneral);
    if (const CURLcode code = cas_url_proxy(handle, kept.cas_url, ticket, service); code != CURLE_OK)
        return fail(curl_error(code));
    if (curl_trace) {
        curl_library().easy_setopt(handle, CURLOPT_DEBUGFUNCTION, hollin_curl_trace);
        curl_library().easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    }
    const AnswerContext context;
    commcurl_private* record = commcurl_private_of(handle);
    record->context = context.get();
    if (const CURLcode code = cas_service_response(handle); code != CURLE_OK) return fail(curl_error(code));

    const CURLcode code = commcurl_easy_perform(handle);
    const struct ResponseRelease {
        commcurl_private* record;
        ~ResponseRelease() { commcurl_free_response(*record); }
    } release{record};
    if (code != CURLE_OK) return fail(curl_error(code));
    const int32_t type = cas_response_type(*record);
    if (type == kCasProxySuccess)
        return cut(record->response->proxy_ticket ? record->response->proxy_ticket : "", kTicketRoom);
    if (type == kCasFailure) return fail(std::string(cas_failure_text(*record)));
    return fail(formatted("Unexpected lCasServiceResponseType: %d", type));
}

void hollin_set_curl_trace(bool on) {
    curl_trace = on;
}

std::string hollin_hide_tickets(std::string_view text) {
    std::string shown(text);
    for (std::string_view marker : {"pgt=", "<cas:proxyTicket>"}) {
        for (size_t at = shown.find(marker); at != std::string::npos; at = shown.find(marker, at)) {
            const size_t start = std::min(shown.find_first_not_of(" \t\r\n", at + marker.size()), shown.size());
            const size_t end = std::min(shown.find_first_of("& \t\r\n<\"'", start), shown.size());
            if (end > start) shown.replace(start, end - start, kHidden);
            at = end > start ? start + kHidden.size() : start;
        }
    }
    const std::string& granting = settings().granting_ticket;
    if (!granting.empty()) {
        shown = replace_all(shown, granting, kHidden);
        shown = replace_all(shown, url_escape(granting, EscapeTable::kGeneral), kHidden);
    }
    return shown;
}

int hollin_curl_trace(CURL*, curl_infotype type, char* data, size_t size, void*) {
    static const char* const kPrefixes[] = {"*", "<", ">", "{", "}"};
    if (type < CURLINFO_TEXT || type > CURLINFO_DATA_OUT) return 0;
    const char* prefix = kPrefixes[type];
    const std::string shown = hollin_hide_tickets(commcurl_hide_secrets(std::string_view(data, size)));
    std::string_view rest = shown;
    for (size_t end = rest.find('\n'); end != std::string_view::npos && end + 1 < rest.size(); end = rest.find('\n')) {
        print_trace_line(prefix, rest.substr(0, end + 1), false);
        rest.remove_prefix(end + 1);
    }
    if (rest.size() > 1) print_trace_line(prefix, rest, !rest.ends_with('\n'));
    return 0;
}

}  // namespace tarv::Application
