#include <array>

#include "debug/profiler/report_page.h"
#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "platform/process.h"
#include "util/strings.h"
#include "vm/machine.h"

namespace tarv::profiler {
namespace {

enum class Pass { kContents, kBody };

constexpr std::array kSystemFiles = {"lib/tabledef6.2", "lib/qrv_vars", "lib/defaults/all", "lib/defaults/db_resource",
                                     "lib/ipc_info"};
constexpr std::array<std::array<const char*, 2>, 5> kDatabaseLayers = {
    {{"ora", "ora"}, {"informix", "inf"}, {"db2", "db2"}, {"mysql", "mysql"}, {"msql", "msql"}}};
constexpr std::array kDatabaseFiles = {"storage_param", "storage2_param", "driver_param", "binarycolums"};

bool is_absolute(std::string_view path) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && is_separator(path[0])) return true;
    return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

/// NAME=VALUE, with the value of a password hidden.
std::string shown_variable(std::string_view entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return std::string(entry);
    if (to_lower(entry.substr(0, equals)).find("passw") == std::string::npos) return std::string(entry);
    return std::string(entry.substr(0, equals + 1)) + "*****";
}

void environment_item(HtmlPage& page, Pass pass, const char* when, const std::vector<std::string>& entries) {
    if (entries.empty()) return page.printf("<B>No environment found?!</B>\n");
    if (pass == Pass::kContents) return page.printf("<A HREF=\"#env_block%s\">Enviroment dump %s</A>\n", when, when);
    page.printf("<A NAME=\"env_block%s\"></A><H3>Environment dump %s</H3>\n<pre>\n", when, when);
    for (const std::string& entry : entries) page.printf("%s\n", html(shown_variable(entry)).c_str());
    page.printf("</pre>\n");
}

StreamPtr open_listed_file(std::string_view name) {
    // A relative name is sought below the environment, here and in the remote one.
    const std::string path = is_absolute(name) ? std::string(name) : al_qrv_path_template(name);
    return sopen("{nolog}" + path, "rt");
}

void prof_html_file(HtmlPage& page, Pass pass, std::string_view name, bool report_missing) {
    StreamPtr stream = open_listed_file(name);
    const std::string shown = html(name);
    if (!stream) {
        if (report_missing) page.printf("<I> file '%s' cannot be opened! </I>\n", shown.c_str());
        return;
    }
    if (pass == Pass::kContents) {
        page.printf("<A HREF=\"#%s\">%s</A>\n", shown.c_str(), shown.c_str());
    } else {
        page.printf("<A NAME=\"%s\"></A><H3>%s</H3>\n<pre>\n", shown.c_str(), shown.c_str());
        for (std::string line; sgets(line, *stream);) page.printf("%s\n", html(trim_right(line, "\r\n")).c_str());
        page.printf("</pre>\n");
    }
    sclose(stream);
}

void items(HtmlPage& page, Pass pass) {
    environment_item(page, pass, "during startup", machine().startup_environment);
    environment_item(page, pass, "after initialization", platform::all_variables());
    for (const char* name : kSystemFiles) prof_html_file(page, pass, name, true);
    if (const std::optional<std::string> listed = al_getenv("PROFFILES")) {
        if (pass == Pass::kBody) page.printf("<H2> dump files from ${PROFFILES}=\"%s\" </H2>\n", html(*listed).c_str());
        for (std::string_view rest = *listed; !rest.empty();) {
            const std::string_view name = take_field(rest, ';');
            if (!name.empty()) prof_html_file(page, pass, name, true);
        }
    }
    for (const auto& [directory, prefix] : kDatabaseLayers) {
        for (const char* file : kDatabaseFiles) {
            prof_html_file(page, pass, formatted("lib/%s/%s_%s", directory, prefix, file), false);
        }
    }
    prof_html_file(page, pass, "lib/compnr6.2", true);
}

}  // namespace

void write_system_page(HtmlPage& page) {
    const mir_process& process = *current_process();
    page.printf(
        "<HTML>\n<HEAD>%s\n<TITLE>\nCall Graph Profiler (v2.0) of vekta pid %d\n\tparent pid %d\n\tgroup   id "
        "%d\nSystem information\n</TITLE></HEAD><BODY BGCOLOR=\"#DFDFDF\">",
        kStyleSheet, process.pid, process.parent, process.group);
    page.printf("<H1>System information</H1>\n");
    page.printf("<H2>Content</H2>\n");
    page.printf("<pre>\n");
    items(page, Pass::kContents);
    page.printf("</pre>\n");
    items(page, Pass::kBody);
    page.printf("</BODY>\n</HTML>\n");
}

}  // namespace tarv::profiler
