#include "driver/admin/users/usage.h"

namespace tarv::dba {

void print_usage(std::FILE* stream) {
    static constexpr const char* kLines[] = {
        "",
        "Usage:",
        "",
        "Add an user.",
        "[ -n ] -a Tarv User -m DBMS User -p User Password -G group { -F -c DBMS Admin -i DBMS Admin Password |  -P "
        "Group Password } [ -e ]",
        "",
        "Change user password.",
        "[ -n ] -r Tarv User -m DBMS User -p New Password -G group { -o Current Password | -F -c DBMS Admin -i DBMS "
        "Admin Password } [ -e ]",
        "",
        "Drop an user.",
        "[ -n ] -d Tarv/DBMS User -G Group { -F -c DBMS Admin -i DBMS Admin Password | -P Group Password }",
        "",
        "Add a group.",
        "[ -n ] -A group -P Group Password { -F -c DBMS Admin -i DBMS Admin Password } [ -e ]",
        "",
        "Change group password.",
        "[ -n ] -R group -P Group Password { -F -c DBMS Admin -i DBMS Admin Password | -o Current Group Password } [ "
        "-e ]",
        "",
        "Drop a group.",
        "[ -n ] -D group { -P Group password | -F -c DBMS Admin -i DBMS Admin Password }",
        "",
        "Check password:",
        "-h -m DBMS user -p password -G group",
        "",
        "Batch mode:",
        "-b batchFile",
        "",
        "Redirect errors to errorFile:",
        "-q errorFile",
        "",
        "Set environment variables:",
        "-O environmentList",
        "",
        "Print Usage.",
        "-U",
        "",
        "Print Version Information.",
        "-v or -V",
        "",
    };
    for (const char* line : kLines) std::fprintf(stream, "%s\n", line);
}

}  // namespace tarv::dba
