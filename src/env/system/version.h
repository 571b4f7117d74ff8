#pragma once

// What identifies this build. Peers compare these values, and every program prints them for -v.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

enum VersionField {
    kVersionPortNumber = 0,
    kVersionBuildDate = 1,
    kVersionBuildMachine = 2,
    kVersionMachineId = 3,
    kVersionOsRelease = 4,
    kVersionCompilerFlags = 5,
    kVersionLinkerFlags = 6,
    kVersionDatabase = 7,
    kVersionBuildType = 8,
    kVersionRelease = 100,
    kVersionTools = 101,
    kVersionNotice = 102,
    kVersionProductName = 103,
    kVersionComponent = 104,
    kVersionProduct = 105,
    kVersionBuildStamp = 106,
};

/// Lines for `what`, one for each of the fields 0-8, such as "@(#)(B3 ) Port no.    : PA.4047.64-bit".
using BuildFacts = std::span<const char* const>;

BuildFacts build_facts();
/// A program that installs a table prints the long form, and knows the fields 0-8.
void install_build_facts(BuildFacts facts);

const char* version_field(int field, const char* fallback = "unknown");

/// The kVersionProduct of a program or library, read from its file without loading it.
std::optional<std::string> read_file_version(const std::string& path);

/// All of these write to standard error.
void print_version();
void print_lib_version(BuildFacts facts);

constexpr unsigned kPrintProduct = 1, kPrintDatabase = 2;
void print_version_info(unsigned flags, BuildFacts facts);

/// The version-control selection rules of the build, for `what`; a rule whose text begins with '#' is a comment.
BuildFacts config_spec();
/// Only when CONFIGSPEC is PRINT and the table has lines; the separators go to standard error.
void print_config_spec(std::FILE* stream, BuildFacts table = config_spec());

}  // namespace tarv
