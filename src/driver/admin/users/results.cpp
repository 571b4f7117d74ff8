#include "driver/admin/users/results.h"

#include <cstdlib>

#include "driver/admin/users/trace_log.h"
#include "util/strings.h"

namespace tarv::dba {
namespace {

constexpr int kDoneCode = 0, kErrorCode = -1, kWarningCode = -2;

const std::string& subject_of(const DbaContext& context) {
    static const std::string kUnknown = "????";
    const std::string* names[] = {&context.tarv_user, &context.dbms_user, &context.group};
    for (size_t first = context.keeps_files() ? 0 : 1; first < std::size(names); ++first)
        if (!names[first]->empty()) return *names[first];
    return kUnknown;
}

al_stream& out_of(DbaContext& context) {
    if (!context.out) context.out = sdopen(1, "w");
    if (!context.out) {
        std::fprintf(stderr, "Error %d when re-opening stdout\n", errno);
        std::exit(2);
    }
    return *context.out;
}

void write_result(DbaContext& context, int code, int detail, const std::string& text, bool database) {
    std::string line = formatted("%s\t%d\t%d\t%s", printable(subject_of(context)).c_str(), code, detail, text.c_str());
    if (database) line += "[" + printable(context.native_text) + "]";
    line += '\n';
    al_stream& out = out_of(context);
    sputs(line, out);
    sflush(out);
    dba_trace(context, line);
}

}  // namespace

std::string printable(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return shown;
}

void dba_done_result(DbaContext& context, const std::string& text) {
    write_result(context, kDoneCode, 0, text, false);
}

void dba_rule_result(DbaContext& context, const std::string& text) {
    write_result(context, kErrorCode, -1, text, false);
}

void dba_system_result(DbaContext& context, const std::string& text, int error) {
    write_result(context, kErrorCode, error ? error : -1, text, false);
}

void dba_database_result(DbaContext& context, int result) {
    const int detail = context.native_error ? context.native_error : -1;
    write_result(context, result == kWarning ? kWarningCode : kErrorCode, detail, "", true);
}

}  // namespace tarv::dba
