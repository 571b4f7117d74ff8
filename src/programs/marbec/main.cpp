// Maintains the environments published in the LDAP directory: publishes, removes and lists them, and dumps any
// directory object with its attributes and child objects.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "directory/directory.h"
#include "directory/publishing.h"
#include "env/log/captured_message.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr std::string_view kListContainer = "cn=Environments,cn=Tarv,cn=System";
constexpr std::string_view kRemoveContainer = "cn=Environments,cn=Tarv,cn=system";
constexpr std::string_view kListAttributes = "cn,serviceDNSName,serviceBindingInformation";
constexpr std::string_view kChildFilter = "cn=*";
constexpr size_t kMaxValueText = 256;  // 255 and the NUL
constexpr size_t kMaxAttributeName = 254;
constexpr int kDefaultPort = 512;
constexpr const char* kDefaultProtocol = "EXEC";
constexpr const char* kDefaultKarnet = "6.1c.07.24";

void print_banner() {
    const std::string row(46, '=');
    std::printf("\n%s\n", row.c_str());
    std::printf("TarvERP Active Directory Service setup utility\n");
    std::printf("%s\n", row.c_str());
}

/// On standard output when asked for, else on standard error, as a wrong start's answer.
int usage(std::FILE* stream = stderr) {
    std::fputs("\n", stream);
    std::fputs("Usage: marbec -publish <envname> <server> <qrv> [port [protocol [karnet]]]\n", stream);
    std::fputs("       marbec -remove <envname>\n", stream);
    std::fputs("       marbec -list\n", stream);
    std::fputs("       marbec -dump <object>\n", stream);
    std::fputs("       marbec -v\n", stream);
    return 1;
}

/// The first value of an element, or "?".
std::string first_value(int32_t list, std::string_view name) {
    std::string value;
    int32_t index = dir_find_element(list, name);
    if (index < 0 || dir_get_value_str(list, index, 0, value, kMaxValueText) < 0) return "?";
    return value;
}

std::string binding_value(int32_t list, std::string_view key) {
    std::string value;
    int32_t index = dir_find_element(list, "serviceBindingInformation");
    if (index < 0 || dir_get_value_named_str(list, index, key, value, kMaxValueText) < 0) return "?";
    return value;
}

int32_t publish(std::span<char* const> words) {
    std::printf("\nPublishinging environment %s\n\n", words[0]);
    int32_t port = kDefaultPort;
    if (words.size() > 3) {
        auto number = parse_integer<int32_t>(words[3]);
        if (!number) {
            std::printf("Invalid port %s\n", words[3]);
            return 1;
        }
        port = *number;
    }
    const char* protocol = words.size() > 4 ? words[4] : kDefaultProtocol;
    const char* karnet = words.size() > 5 ? words[5] : kDefaultKarnet;
    int32_t result = DirPublishNamedEnvironment(words[0], words[1], words[2], port, protocol, karnet);
    if (const std::string& said = al_get_captured_message().text; !said.empty()) std::fputs(said.c_str(), stdout);
    std::printf(result == 0 ? "Ready\n" : "Failed\n");
    return result;
}

int32_t remove(std::string_view environment) {
    std::printf("\nRemoving environment %.*s\n\n", static_cast<int>(environment.size()), environment.data());
    int32_t result = 0;
    if (!environment.empty())
        result = dir_remove_object("cn=" + dir_escape_dn_value(environment) + "," + std::string(kRemoveContainer));
    if (result < 0) {
        std::string text = dir_error_text();
        if (text == "LDAP_NO_SUCH_OBJECT") text = "No such environment in directory";
        std::printf("Failed (%s)\n", text.c_str());
        return result;
    }
    std::printf("Ready\n");
    return 0;
}

int32_t list() {
    std::printf("\nEnvironment     Server          Port  QRV             Protocol Karnet\n");
    std::printf("%s\n", std::string(73, '-').c_str());
    int32_t search = 0, rows = 0;
    int32_t result = dir_init_search(search, rows);
    if (result == 0)
        result = dir_execute_search(search, kListContainer, kChildFilter, kListAttributes, kDirSearchOneLevel);
    if (result != 0) {
        std::printf("Failed (%s)\n", dir_error_text().c_str());
        if (search) dir_free_search(search);
        return result;
    }
    for (int32_t row = dir_get_first_row(search); row == 0; row = dir_get_next_row(search)) {
        std::printf("%-15s ", first_value(rows, "cn").c_str());
        std::printf("%-15s ", first_value(rows, "serviceDNSName").c_str());
        std::printf("%-5s ", binding_value(rows, "Port").c_str());
        std::printf("%-15s ", binding_value(rows, "QRV").c_str());
        std::printf("%-8s ", binding_value(rows, "Protocol").c_str());
        std::printf("%s\n", binding_value(rows, "Karnet").c_str());
    }
    std::printf("\nReady\n");
    dir_free_search(search);
    return 0;
}

void print_value(int32_t list, int32_t index, int32_t value_index) {
    int32_t type = dir_element_type(list, index);
    if (dir_is_text_type(type)) {
        std::string text;
        dir_get_value_str(list, index, value_index, text, kMaxValueText);
        std::fputs(text.c_str(), stdout);
    } else if (dir_is_integer_type(type)) {
        int32_t number = 0;
        dir_get_value_int(list, index, value_index, number);
        if (type == kDirTypeBoolean)
            std::printf("%s", number ? "TRUE" : "FALSE");
        else
            std::printf("%d", number);
    } else if (type == kDirTypeUtcTime) {
        DirTime time;
        dir_get_value_time(list, index, value_index, time);
        std::printf("%02d-%02d-%04d %0d:%02d:%02d", time.day, time.month, time.year, time.hour, time.minute,
                    time.second);
    } else if (type == kDirTypeOctets) {
        std::vector<uint8_t> bytes;
        std::printf("%d bytes", dir_get_value_bin(list, index, value_index, bytes, SIZE_MAX));
    }
}

void print_children(std::string_view object) {
    std::printf("\nChild objects of %.*s\n\n", static_cast<int>(object.size()), object.data());
    int32_t search = 0, rows = 0;
    if (dir_init_search(search, rows) != 0 ||
        dir_execute_search(search, object, kChildFilter, "cn", kDirSearchOneLevel) != 0) {
        std::printf("Failed to get child objects\n");
    } else if (dir_get_first_row(search) != 0) {
        std::printf("None\n");
    } else {
        do std::printf("%s\n", first_value(rows, "cn").c_str());
        while (dir_get_next_row(search) == 0);
    }
    if (search) dir_free_search(search);
}

int32_t dump(std::string_view name) {
    std::printf("\nAttributes of object %.*s\n\n", static_cast<int>(name.size()), name.data());
    int32_t object = 0, list = 0;
    int32_t result = dir_init_object(object, list);
    if (result == 0) result = dir_get_object(object, name);
    if (result != 0) {
        std::printf("Unable to read object\n");
        if (object) dir_free_object(object);
        return result;
    }
    for (int32_t index = 0; index < dir_element_count(list); ++index) {
        std::string attribute;
        dir_element_name(list, index, attribute);
        std::printf("%-20s: ", attribute.substr(0, kMaxAttributeName).c_str());
        for (int32_t value = 0; value < dir_value_count(list, index); ++value) {
            if (value > 0) std::printf("\n%22s", "");
            print_value(list, index, value);
        }
        std::printf("\n");
    }
    print_children(name);
    dir_free_object(object);
    return result;
}

using Operation = int32_t (*)(std::span<char* const> arguments);

int32_t publish_operation(std::span<char* const> arguments) {
    return publish(arguments);
}
int32_t remove_operation(std::span<char* const> arguments) {
    return remove(arguments[0]);
}
int32_t list_operation(std::span<char* const>) {
    return list();
}
int32_t dump_operation(std::span<char* const> arguments) {
    return dump(arguments[0]);
}

/// The operation that the command line asks for, or null.
Operation operation_of(std::string_view command, size_t arguments) {
    if (equal_ignoring_case(command, "-publish") && arguments >= 3) return publish_operation;
    if (equal_ignoring_case(command, "-remove") && arguments == 1) return remove_operation;
    if (equal_ignoring_case(command, "-list") && arguments == 0) return list_operation;
    if (equal_ignoring_case(command, "-dump") && arguments == 1) return dump_operation;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount);
    print_banner();
    std::span<char* const> words(argv + 1, static_cast<size_t>(argc - 1));
    if (words.size() == 1 && std::string_view(words[0]) == "--help") {
        usage(stdout);
        return 0;
    }
    if (words.size() == 1 && equal_ignoring_case(words[0], "-v")) {
        print_version();
        return 1;
    }
    Operation operation = words.empty() ? nullptr : operation_of(words[0], words.size() - 1);
    if (!operation) return usage();
    bool loaded = dir_load() == 0;
    int32_t result = operation(words.subspan(1));
    if (loaded) dir_unload();
    return result == 0 ? 0 : 1;
}
