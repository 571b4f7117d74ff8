// The input is a CAS server's answer. What parses is a record of a known type whose texts are those of its type.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/cas.h"
#include "text/support/text_environment.h"
#include "xml/context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::TextEnvironment environment(test::Store::kUnicode);
    static xml_context& context = *new xml_context;
    std::string error;
    cas_serviceresponse* response =
        cas_parse_answer(std::string_view(reinterpret_cast<const char*>(data), size), context, error);
    if (!response) return 0;
    if (response->type < 0 || response->type > 3) std::abort();
    if (response->type != 3 && response->proxy_ticket) std::abort();
    if (response->type == 0 && (response->text1 || response->text2)) std::abort();
    commcurl_free(response);
    return 0;
}
