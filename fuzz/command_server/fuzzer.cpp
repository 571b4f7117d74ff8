// The input is a command stream from a client. Requests are read one after the other, as the command server reads
// them, until one breaks the protocol or the input ends. A request may only be refused by the exceptions of the
// stream; what is read must hold to the limits of its items, and the masking of option texts must keep every byte
// outside the secrets.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_server/stream/command_stream.h"
#include "command_server/stream/option_table.h"
#include "command_server/stream/requests.h"
#include "sql/base/exceptions.h"
#include "support/environment.h"

namespace tarv {
namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check_text(const std::string& text) {
    require(text.size() <= 4 * static_cast<size_t>(kMaxStringUnits));
}

/// Masking leaves the other options as they were, and what a secret option is given is only shown masked.
void check_options(const std::string& text) {
    const std::string masked = Application::hollin_mask_option_text(text);
    Application::OptionTable plain;
    Application::OptionTable covered;
    for (Application::OptionTable* table : {&plain, &covered}) {
        table->register_name("QRV");
        table->register_name("QRV_OSPASSWORD");
    }
    plain.hollin_parse_option_text(text);
    covered.hollin_parse_option_text(masked);
    require(plain.value("QRV") == covered.value("QRV"));
    if (plain.value("QRV_OSPASSWORD")) require(covered.value("QRV_OSPASSWORD") == std::string("********"));
}

void check(const Application::Request& request) {
    if (const auto* init = std::get_if<Application::InitRequest>(&request)) {
        check_text(init->options);
        check_options(init->options);
    } else if (const auto* session = std::get_if<Application::StartSessionRequest>(&request)) {
        check_text(session->name);
        check_options(session->options);
    } else if (const auto* prepare = std::get_if<Application::PrepareRequest>(&request)) {
        check_text(prepare->text);
    } else if (const auto* execute = std::get_if<Application::ExecuteRequest>(&request)) {
        for (const Application::ParameterValue& value : execute->parameters)
            if (value.text) check_text(*value.text);
    } else if (const auto* rdi = std::get_if<Application::RdiRequest>(&request)) {
        require(rdi->sub_command == 'T' || rdi->sub_command == 'C' || rdi->sub_command == 'R');
        check_text(rdi->table);
    }
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static test::Environment environment;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* input = fmemopen(bytes.data(), bytes.size(), "r");
    if (input == nullptr) return 0;
    CommandReader reader(input);
    try {
        for (;;) {
            char letter = 0;
            reader.hollin_read_bytes(&letter, 1);
            if (!Application::hollin_known_command(letter)) break;
            check(Application::hollin_read_request(reader, letter));
            if (reader.read_byte() != ';') break;
        }
    } catch (const Application::Exception&) {
    } catch (const SQLException& exception) {
        // Only a string that does not convert gets here, out of an item that was read whole.
        require(exception.GetNativeError() == kHollinConversionFailure);
    }
    std::fclose(input);
    return 0;
}
