/*
 * Compiles 4GL sources and runs the results inside a test's environment. The compiler and the
 * runtime must agree on where an object lies, so both the directory that is made and the
 * compiler's output argument come from `object_path`. A run's log is read back and sorted line by
 * line into what programs printed and what the runtime traced.
 */
#include "support/runtime.h"

#include <filesystem>
#include <stdexcept>

#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr size_t kModulePrefix = 6;  // 'o', the package and the module
constexpr size_t kPackagePrefix = 3;

/// The length of "B:0000012:::(00003):"; 0 for a line that is no trace line.
size_t head_length(std::string_view line) {
    // For the header's example "):" is found at 18, so the head is 20 long. The checks stop at the
    // first that fails: once an upper-case letter and a colon have matched, "):" can begin no
    // earlier than index 2, so `line[2]` exists.
    const size_t end = line.find("):");
    const bool has_head = end != line.npos && is_upper(line[0]) && line[1] == ':' && is_digit(line[2]);
    return has_head ? end + 2 : 0;
}

}  // namespace

// "otccomdll0001" becomes "application/otccom/ocomdll0001": the directory keeps the first six
// characters, and the file name drops the package but keeps the module. A name of six characters
// or fewer stays in the root.
std::string object_path(std::string_view name) {
    if (!name.starts_with('o') || name.size() <= kModulePrefix) return std::string(name);
    return std::string("application/").append(name, 0, kModulePrefix).append("/o").append(name, kPackagePrefix);
}

ProgramResult compile(const Environment& environment, const std::string& name, std::string_view source,
                      std::vector<std::string> options) {
    environment.write(name + ".src", source);
    std::filesystem::create_directories(std::filesystem::path(environment.path(object_path(name))).parent_path());
    // The default goes before the caller's options, so that theirs come later on the command line.
    options.insert(options.begin(), "-7");
    options.insert(options.end(), {"-m", "-o", "./" + object_path(name), name + ".src"});
    const ProgramResult result = environment.run("zuv", std::move(options));
    return {result.status, {}, result.output + result.errors};
}

void install_program(const Environment& environment, const std::string& name, std::string_view source,
                     std::vector<std::string> options) {
    const ProgramResult result = compile(environment, name, source, std::move(options));
    if (result.status != 0) throw std::runtime_error(name + " does not compile:\n" + result.errors);
}

ProgramResult split_runtime_log(int status, std::string_view log) {
    ProgramResult result{status, {}, {}};
    while (!log.empty()) {
        const std::string_view line = take_field(log, '\n');
        const size_t head = head_length(line);
        // A line headed 'S' loses its head and counts as output. A line without a head has length
        // 0 here and is kept whole as output; other headed lines go to `errors` with their heads.
        const bool is_trace = head > 0 && line.front() != 'S';
        (is_trace ? result.errors.append(line) : result.output.append(line.substr(head))) += '\n';
    }
    return result;
}

ProgramResult run_runtime(const Environment& environment, std::vector<std::string> arguments) {
    constexpr const char* kLog = "tmp/runtime.log";
    arguments.insert(arguments.begin(), {"-server", "-install", "-logfile", environment.path(kLog)});
    const ProgramResult result = environment.run("ntvekta", std::move(arguments));
    return split_runtime_log(result.status, result.errors + environment.read(kLog));
}

}  // namespace tarv::test
