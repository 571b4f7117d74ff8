// quimb loads one of the product's shared libraries and prints the version fields that it reports about itself.

#include <cstdio>
#include <cstdlib>
#include <span>

#include "env/files/local_files.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/system/libraries.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "memory/allocator.h"
#include "util/short_options.h"

using namespace tarv;

namespace {

constexpr uint32_t kVersionInfo = 0x1, kProductVersion = 0x2, kComponentVersion = 0x4, kBuildProperties = 0x8,
                   kPortNumber = 0x10;
constexpr size_t kVersionNameRoom = 128;

using VersionFunction = const char* (*)(int field);

void print_usage(std::FILE* to = stderr) {
    std::fprintf(to, "Usage: %s <options [options...]> <shared library>\n", al_get_program_name().c_str());
    std::fputs(
        "options:\n\n-vV\t\t: show program version\n-lv|V\t\t: show shared library version info\n"
        "-cv|V\t\t: show shared library component version\n-pv|V\t\t: show shared library product version\n"
        "-bv|V\t\t: show shared library build properties\n-ov|V\t\t: show shared library port number\n\t\n",
        to);
}

/// False when the library has no value for the field.
bool print_field(VersionFunction version, int field, const char* format) {
    const char* value = version(field);
    std::fprintf(stderr, format, value ? value : "");
    return value != nullptr;
}

/// False when the library has no version function, or no value for a field asked.
bool print_selected(VersionFunction version, uint32_t selection, const char* program, const char* library) {
    bool ok = true;
    const auto missing = [&] {
        std::fprintf(stderr, "%s: Unable to find required symbol in library %s\n", program, library);
        ok = false;
    };
    if (selection & kVersionInfo) {
        if (!version) {
            missing();
        } else {
            ok &= print_field(version, kVersionNotice, "%s\n");
            ok &= print_field(version, kVersionRelease, "DLL version       : %s\n");
            ok &= print_field(version, kVersionPortNumber, "Port number       : %s\n");
        }
    }
    if (selection & (kComponentVersion | kProductVersion | kBuildProperties | kPortNumber)) {
        if (!version) {
            missing();
        } else {
            if (selection & kComponentVersion)
                ok &= print_field(version, kVersionComponent, "Component version : %s\n");
            if (selection & kProductVersion) ok &= print_field(version, kVersionProduct, "Product version   : %s\n");
            if (selection & kBuildProperties)
                ok &= print_field(version, kVersionBuildStamp, "Build properties  : %s\n");
            // Printed again after the version group when both are asked, on purpose: each option prints all it names.
            if (selection & kPortNumber) ok &= print_field(version, kVersionPortNumber, "Port number       : %s\n");
        }
    }
    return ok;
}

/// Shows that the loader and the allocator work together.
void allocator_smoke_test() {
    const int pool = mal_reserve_id(0, 0, nullptr, "smoke test");
    void* block = mal_allocater_c(0, 1024, kMalById | kMalHeader, pool);
    if (std::getenv("ALTSTQUIMB_PRINT_MEM_ALLOC")) {
        std::fprintf(stderr, "ALTSTQUIMB: memory achieved through the mem_alloc module = %p\n", block);
    }
    mal_free(block);
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    al_display_alloc_symbols();

    uint32_t selection = 0;
    const auto select = [&](uint32_t bits) { return SetBits{&selection, bits}; };
    const Action print_own_version{[] { print_version(); }, true};
    const Option options[] = {
        {"v", print_own_version},         {"V", print_own_version},          {"lv", select(kVersionInfo)},
        {"lV", select(kVersionInfo)},     {"cv", select(kComponentVersion)}, {"cV", select(kComponentVersion)},
        {"pv", select(kProductVersion)},  {"pV", select(kProductVersion)},   {"bv", select(kBuildProperties)},
        {"bV", select(kBuildProperties)}, {"ov", select(kPortNumber)},       {"oV", select(kPortNumber)},
    };
    const std::span<char* const> arguments{argv, static_cast<size_t>(argc)};
    const int first = al_parse_args(arguments, options);
    if (first < 0 || first >= argc || selection == 0) {
        print_usage();
        return EXIT_FAILURE;
    }
    const char* program = al_get_program_name().c_str();
    const char* path = argv[first];
    if (al_access(path, kAccessExists) != 0) {
        std::fprintf(stderr, "%s: Could not access file %s, exiting...\n", program, path);
        return EXIT_FAILURE;
    }
    Library library = quimb_load(path, nullptr, kLoadAsPath);
    if (!library) return EXIT_FAILURE;
    if (quimb_version_stem(path).size() + 1 > kVersionNameRoom) {
        std::fprintf(stderr, "%s: Internal error, buffer too small, exiting...\n", program);
        return EXIT_FAILURE;
    }
    const auto version = reinterpret_cast<VersionFunction>(quimb_get_version(library, path));
    const bool ok = print_selected(version, selection, program, path);
    allocator_smoke_test();
    // The run succeeds only when the library was released again too.
    const bool released = library.close();
    return ok && released ? EXIT_SUCCESS : EXIT_FAILURE;
}
