#include "env/system/version.h"

#include <algorithm>

#include "env/settings/variables.h"
#include "platform/file.h"

namespace tarv {
namespace {

constexpr size_t kMarkLength = 10, kValueColumn = 24;
constexpr const char* kSeparator = "------------------------------------------------\n";

constexpr const char* kBuildFacts[] = {
    "@(#)(B3 ) Port no.    : PA.4047.64-bit",
    "@(#)(B4 ) Date        : Mon 2010/09/06 14:00:48",
    "@(#)(B5 ) Uname       : Linux",
    "@(#)(B6 ) Machine-id  : Intel_x64",
    "@(#)(B7 ) OS-release  : Linux",
    "@(#)(B8 ) CFLAGS      : -std=c++20",
    "@(#)(B9 ) LOADFLAGS   : -",
    "@(#)(B10) DBMS-release: -",
    "@(#)(B12) Build type  : 64-bit",
};

constexpr const char* kConfigSpec[] = {
    "@(#)(B11) element * PATCHREL_8_6a_03 -nocheckout",
    "@(#)(B11) element * /main/0 -nocheckout",
};

/// Kept whole in every program, for read_file_version to find.
[[gnu::used, gnu::retain]] constexpr char kFileVersionRecord[] = "@(#)FileVersion 8.6.1.3";
constexpr std::string_view kFileVersionMark(kFileVersionRecord, std::string_view(kFileVersionRecord).find(' ') + 1);

BuildFacts installed_facts;

}  // namespace

BuildFacts build_facts() {
    return kBuildFacts;
}

void install_build_facts(BuildFacts facts) {
    installed_facts = facts;
}

const char* version_field(int field, const char* fallback) {
    if (field >= 0 && field < std::ssize(installed_facts)) return installed_facts[field] + kValueColumn;
    switch (field) {
        case kVersionPortNumber:
        case kVersionMachineId: return kBuildFacts[field] + kValueColumn;
        case kVersionRelease: return "8.6a.03";
        case kVersionTools: return "6.2";
        case kVersionNotice: return "Tarv, the run-time layer of Zelto Halden Karnet";
        case kVersionProductName: return "Zelto Halden Karnet";
        case kVersionComponent:
        case kVersionProduct: return kFileVersionRecord + kFileVersionMark.size();
        case kVersionBuildStamp: return "release build: Mon 2010/09/06 14:00:48";
        default: return fallback;
    }
}

std::optional<std::string> read_file_version(const std::string& path) {
    const std::string contents = platform::read_file(path).value_or({});
    const size_t record = contents.find(kFileVersionMark);
    if (record == std::string::npos) return std::nullopt;
    return contents.c_str() + record + kFileVersionMark.size();
}

void print_version() {
    print_version_info(kPrintProduct, installed_facts);
    print_config_spec(stderr);
}

void print_lib_version(BuildFacts facts) {
    print_version_info(kPrintProduct | kPrintDatabase, facts);
}

void print_version_info(unsigned flags, BuildFacts facts) {
    if (facts.empty()) {
        if (!(flags & kPrintProduct)) return;
        std::fprintf(stderr, "%s\nProduct version %s\nPort number     %s\n", version_field(kVersionNotice),
                     version_field(kVersionRelease), version_field(kVersionPortNumber));
        return;
    }
    std::fputs(kSeparator, stderr);
    if (flags & kPrintProduct) {
        std::fprintf(stderr, "Product ver.: %s\n", version_field(kVersionRelease));
        for (size_t line = 0; line < facts.size(); ++line) {
            if (line != kVersionDatabase) std::fprintf(stderr, "%s\n", facts[line] + kMarkLength);
        }
    }
    if ((flags & kPrintDatabase) && facts.size() > kVersionDatabase) {
        std::fprintf(stderr, "%s\n", facts[kVersionDatabase] + kMarkLength);
    }
    std::fprintf(stderr, "%s%s\n", kSeparator, version_field(kVersionNotice));
}

BuildFacts config_spec() {
    return kConfigSpec;
}

void print_config_spec(std::FILE* stream, BuildFacts table) {
    if (table.empty() || al_getenv("CONFIGSPEC") != "PRINT") return;
    std::fputs(kSeparator, stderr);
    std::fputs("\nConfig spec: \n", stream);
    for (const std::string_view line : table) {
        const std::string_view rule = line.substr(std::min(line.size(), kMarkLength));
        if (!rule.starts_with('#')) std::fprintf(stream, "%.*s\n", static_cast<int>(rule.size()), rule.data());
    }
    std::fputs(kSeparator, stderr);
}

}  // namespace tarv
