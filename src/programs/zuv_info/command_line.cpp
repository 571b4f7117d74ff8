#include "programs/zuv_info/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compiler/tool_startup.h"
#include "env/files/paths.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "util/short_options.h"

namespace tarv {
namespace {

using namespace compiler;

struct ListingOption {
    char letter;
    ListingMask mask;
};

constexpr ListingOption kListingOptions[] = {
    {'a', kListAll},    {'i', kListCode},   {'d', kListUsedDlls},  {'e', kListPrototypes},   {'s', kListSymbols},
    {'h', kListHeader}, {'w', kListIdents}, {'c', kCheckChecksum}, {'u', kListDescriptions}, {'f', kListFlags},
};

/// Each step returns an exit status when the run ends with it.
class CommandLine {
public:
    CommandLine(std::span<char* const> arguments, InfoRequest& request)
        : program_(arguments.front()), cursor_(arguments), request_(request) {}

    std::optional<int> read() {
        while (const auto argument = cursor_.next_argument()) {
            if (!argument->starts_with('-')) {
                request_.object_name = *argument;
                continue;
            }
            if (argument->starts_with("--")) return refuse("illegal option " + std::string(*argument));
            for (cursor_.enter(argument->substr(1)); cursor_.has_letters();) {
                if (const auto status = read_option()) return status;
            }
        }
        return std::nullopt;
    }

private:
    std::optional<int> read_option() {
        if (cursor_.skip("set")) return set_variable();
        if (cursor_.skip("qo")) return redirect('o');
        if (cursor_.skip("qe")) return redirect('e');
        if (cursor_.skip("q")) return refuse("illegal option -q" + std::string(cursor_.has_letters(), cursor_.peek()));
        if (cursor_.skip("V") || cursor_.skip("v")) {
            print_version();
            return EXIT_SUCCESS;
        }
        if (cursor_.skip("m")) {
            request_.uses_shared_memory = false;
            return std::nullopt;
        }
        const auto option = std::ranges::find(kListingOptions, cursor_.peek(), &ListingOption::letter);
        if (option == std::end(kListingOptions)) return refuse(std::string("illegal option ") + cursor_.peek());
        cursor_.next_letter();
        request_.mask |= option->mask;
        if (option->mask == kListFlags) read_flags_to_test();
        return std::nullopt;
    }

    void read_flags_to_test() {
        request_.flags_to_test = 0;
        // No object has flags beyond 32 bits, so such a test must fail.
        if (cursor_.take_number(request_.flags_to_test) == std::errc::result_out_of_range) {
            request_.flags_to_test = UINT32_MAX;
        }
    }

    std::optional<int> set_variable() {
        const std::string_view assignment = cursor_.next_argument().value_or("");
        const size_t equals = assignment.find('=');
        if (equals == std::string_view::npos) return refuse("-set expect 'envvar=value'");
        al_setenv(assignment.substr(0, equals), assignment.substr(equals + 1));
        return std::nullopt;
    }

    std::optional<int> redirect(char which) {
        const auto path = cursor_.value();
        if (path && !redirect_output(which, std::string(*path))) return EXIT_FAILURE;
        return std::nullopt;
    }

    int refuse(const std::string& reason) const {
        std::fprintf(stderr, "%s: %s\n", std::string(al_base_name(program_)).c_str(), reason.c_str());
        return zuv_info_usage(program_);
    }

    std::string_view program_;
    OptionCursor cursor_;
    InfoRequest& request_;
};

}  // namespace

std::optional<int> read_command_line(std::span<char* const> arguments, InfoRequest& request) {
    return CommandLine(arguments, request).read();
}

void print_zuv_info_usage(std::FILE* stream, std::string_view program) {
    std::fprintf(stream,
                 "Show Object Information\n"
                 "\nUsage: %s [-aideushwcVm] [-f[flags]] object\n\n"
                 "   -a       : Show all object information\n"
                 "   -i       : Show assembler\n"
                 "   -d       : Show used DLL's\n"
                 "   -e       : Show exported DLL function prototypes\n"
                 "   -u       : Show usage of DLL (description)\n"
                 "   -s       : Show symboltable\n"
                 "   -h       : Show object header\n"
                 "   -w       : Show object idents (what)\n"
                 "   -c       : Check checksum\n"
                 "   -f       : Show all flags\n"
                 "   -f<flg>  : Test flags 1=NOTRANSACTIONS  2=DEBUG\n"
                 "                         4=PROFILE         8=DLL\n"
                 "   -qo <out>: Redirect output to file out\n"
                 "   -qe <err>: Redirect error output to file err\n"
                 "   -set <env=val>:\n"
                 "            set environment variable\n"
                 "   -V       : Show version\n"
                 "   -m       : run without shared memory\n",
                 std::string(al_base_name(program)).c_str());
}

int zuv_info_usage(std::string_view program) {
    print_zuv_info_usage(stderr, program);
    return EXIT_FAILURE;
}

}  // namespace tarv
