// hollin: serves one external client's SQL sessions over its standard streams.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "command_server/proxy_ticket.h"
#include "command_server/server.h"
#include "command_server/stream/trace.h"
#include "db/client/client.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "ipc/remote_file_servers.h"
#include "platform/process.h"
#include "sql/base/library_check.h"
#include "util/short_options.h"

namespace tarv {
namespace {

// One path serves both sides: hollin_main puts it into the environment for the client and into the
// server settings, so the two name the same file.
constexpr const char* kClientResources = "lib/defaults/db_resource.hollin";

void usage(const std::string& name) {
    std::printf("Usage %s [options]\n", name.c_str());
    std::printf(
        "  -h <directory>  use <directory> as the Hollin home directory,\n"
        "                    instead of the QRV environment variable\n");
    std::printf("  -i <filename>   read input from file <filename>\n");
    std::printf("  -o <filename>   write output to file <filename>\n");
    std::printf("  -t <filename>   write trace output to file <filename>\n");
    std::printf("  -u/-U           print this usage\n");
    std::printf("  -v/-V           print version information\n");
}

/// Options, streams, then the command loop; the exit code.
int hollin_parse_options(std::span<char* const> arguments) {
    // With an argument count of zero the span is empty and front() would be undefined, hence the
    // fixed name.
    const std::string path = arguments.empty() ? "hollin" : arguments.front();
    const std::string name = Application::hollin_program_name(path);
    // The environment gives only the default. Options are read later, so -t replaces it.
    std::optional<std::string> trace = al_getenv_nonempty("HOLLIN_TRACE_FILE");
    // An unset variable or text without leading digits gives 0 and leaves the curl trace off; any
    // other number, such as 1 or -1, turns it on.
    Application::hollin_set_curl_trace(std::strtol(al_getenv("HOLLIN_TRACE_CURL").value_or("0").c_str(), nullptr, 10) !=
                                       0);
    // Only the name is kept while options are read. Opening truncates the file, so a command line
    // refused for an invalid option leaves an existing one as it was, and of several -o the last
    // wins.
    std::optional<std::string> output_name;
    std::FILE* input = stdin;
    bool version = false;

    ShortOptions line{arguments, "h:i:o:t:uUvV"};
    // The default case below words its own message for an invalid option.
    line.report_errors = false;
    line.usage = [&](std::FILE*) { usage(name); };
    for (int letter; (letter = al_getopt(line)) != kEndOfOptions;) {
        const std::string value(line.value);
        switch (letter) {
            case 'h': al_setenv("QRV", value); break;
            case 'i':
                if (std::FILE* file = std::fopen(value.c_str(), "re")) {
                    // A repeated -i replaces the earlier file, which is closed here; stdin is left
                    // open.
                    if (input != stdin) std::fclose(input);
                    input = file;
                } else {
                    std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", value.c_str(), errno);
                }
                break;
            case 'o': output_name = value; break;
            case 't': trace = value; break;
            case 'u':
            case 'U':
                usage(name);
                // The output is not open yet during option parsing, so the input is the only
                // stream to give back on this early return.
                if (input != stdin) std::fclose(input);
                return EXIT_SUCCESS;
            case 'v':
            case 'V':
                print_version();
                // Parsing goes on after the version is printed, so later options still take effect
                // or fail; the flag then keeps the server from being created.
                version = true;
                break;
            default:
                std::fprintf(stderr, "%s: Invalid option '%.*s'\n", name.c_str(), static_cast<int>(line.named().size()),
                             line.named().data());
                if (input != stdin) std::fclose(input);
                return EXIT_FAILURE;
        }
    }

    std::FILE* output = stdout;
    if (output_name) {
        output = std::fopen(output_name->c_str(), "we");
        if (output == nullptr) {
            // Replies that have nowhere to go would leave the client waiting.
            std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", output_name->c_str(), errno);
            if (input != stdin) std::fclose(input);
            return EXIT_FAILURE;
        }
    }
    // The trace is opened before the server is constructed, and -t or a non-empty variable is
    // enough to ask for it.
    if (trace) hollin_open_trace(*trace);

    int code = EXIT_SUCCESS;
    if (version) {
        quimb_smoke_test_if_asked();
    } else {
        // The server gets the path as it was called, not the shortened program name. Its scope
        // ends before the streams are closed below, so its destructor still finds them open.
        Application::Server server(path, input, output);
        // A run whose serving failed is a failure, whatever it answered before.
        if (!server.hollin_command_loop()) {
            std::fprintf(stderr, "Error: Processing of commands failed\n");
            code = EXIT_FAILURE;
        }
        // Disarmed while the server still exists. hollin_main disarms again, which covers the
        // returns that never get here.
        hollin_arm_exit_handler(false);
    }
    if (input != stdin) std::fclose(input);
    if (output != stdout) std::fclose(output);
    hollin_close_trace();
    return code;
}

int hollin_main(std::span<char* const> arguments) {
    hollin_arm_exit_handler(true);
    // A client that stops reading makes a reply fail as a write error, which ends serving with its message, rather
    // than ending the process unseen, also before Init has started the environment.
    platform::ignore_broken_pipes();
    // A remote environment's files are read on its host.
    plug_in_remote_files();
    // Both settings have to be in place before the options are parsed, because the server is
    // created and run inside that call.
    al_setenv("USR_DBC_RES", kClientResources);
    c_add_server_setting(std::string("USR_DBS_RES=") + kClientResources);
    const int code = hollin_parse_options(arguments);
    hollin_arm_exit_handler(false);
    return code;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::hollin_main({argv, static_cast<size_t>(argc)});
}
