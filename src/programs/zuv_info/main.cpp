// zuv_info shows what a compiled 4GL object holds, and tests its flags and its checksum.

#include <cstdio>
#include <cstdlib>

#include "compiler/listing/object_listing.h"
#include "compiler/object_input.h"
#include "compiler/tool_startup.h"
#include "db/dictionary/dictionary.h"
#include "programs/zuv_info/command_line.h"
#include "util/short_options.h"

namespace tarv {
namespace {

using namespace compiler;

/// What has a domain that the dictionary no longer knows is shown with its plain type.
void drop_unknown_domains(object::ObjectFile& file, Diagnostics& diagnostics) {
    const auto drop_if_unknown = [](object::Declaration& declaration) {
        if (!declaration.domain.empty() && !qpd_lookup_domain(declaration.domain)) declaration.domain.clear();
    };
    for (object::Prototype& prototype : file.prototypes) {
        drop_if_unknown(prototype);
        for (object::Argument& argument : prototype.arguments) drop_if_unknown(argument);
    }
    for (size_t index = 0; index < file.domains.size(); ++index) {
        if (qpd_lookup_domain(file.domains[index])) continue;
        diagnostics.compile_error("Domain '%s' not found in data dictionary.", file.domains[index].c_str());
        for (object::Symbol& symbol : file.symbols) {
            if (symbol.domain == index + 1) symbol.domain = 0;
        }
    }
}

/// Returns whether the object passes the tests that were asked for.
bool zuv_info_list(const InfoRequest& request, Diagnostics& diagnostics, std::string& listing) {
    const ListingMask mask = request.mask == 0 ? kListAll : request.mask;
    LoadedObject object = read_object_file(request.object_name, diagnostics);
    drop_unknown_domains(object.file, diagnostics);
    if (lists_flags_apart(mask) && request.flags_to_test != 0) {
        return (object.file.header.object_flags & request.flags_to_test) == request.flags_to_test;
    }
    list_object_info(object, mask, diagnostics, listing);
    if (!(mask & kCheckChecksum)) check_object_checksum(object, diagnostics);
    return object.is_intact();
}

bool print(const std::string& listing, Diagnostics& diagnostics) {
    if (std::fwrite(listing.data(), 1, listing.size(), stdout) == listing.size() && std::fflush(stdout) == 0)
        return true;
    diagnostics.system_error("stdout");
    return false;
}

int zuv_info_main(std::span<char* const> arguments) {
    answer_help(arguments, [&](std::FILE* stream) { print_zuv_info_usage(stream, arguments.front()); });
    start_logging(arguments.front());
    InfoRequest request;
    if (const auto status = read_command_line(arguments, request)) return *status;
    if (request.object_name.empty()) return zuv_info_usage(arguments.front());
    start_user();

    Diagnostics diagnostics;
    std::string listing;
    bool passed = false;
    try {
        const CompileServices services(request.uses_shared_memory, diagnostics);
        passed = zuv_info_list(request, diagnostics, listing);
    } catch (const CompilationEnded&) {
        diagnostics.compile_summary();
    }
    return print(listing, diagnostics) && passed ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::zuv_info_main({argv, static_cast<size_t>(argc)});
}
