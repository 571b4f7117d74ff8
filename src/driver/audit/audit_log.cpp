#include "driver/audit/audit_log.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kLogPermissions = 0640;

struct AuditLog {
    uint32_t flags = 0;
    platform::Descriptor file;
};

AuditLog& audit_log() {
    static AuditLog log;
    return log;
}

uint32_t flags_of(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    unsigned int flags = 0;
    return std::sscanf(text->c_str(), "%o", &flags) == 1 ? flags : 0;
}

void write_formatted(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    static_cast<void>(platform::write_all(audit_log().file.number(), text));
}

}  // namespace

void audit_init_log(int pid) {
    AuditLog& log = audit_log();
    log.flags = flags_of(al_getenv("AUDITLOG"));
    log.file = {};
    if (log.flags == 0) return;
    const std::string path = formatted("audit.log.%d", pid);
    platform::Result<platform::Descriptor> file = platform::open_file(path, {.access = platform::Access::kReadWrite,
                                                                             .create = true,
                                                                             .truncate = true,
                                                                             .no_link = true,
                                                                             .permissions = kLogPermissions});
    if (!file) {
        log_mesg("audit_init_log", 1, "fopen failed for audit.log. Error %d\n", file.error().number);
        return;
    }
    static_cast<void>(platform::set_permissions(file->number(), kLogPermissions));
    log.file = std::move(*file);
}

void audit_close_log() {
    audit_log() = {};
}

bool audit_logging(uint32_t flag) {
    const AuditLog& log = audit_log();
    return (log.flags & flag) != 0 && log.file;
}

void audit_trace(const char* format, ...) {
    if (!audit_logging(kAuditTrace)) return;
    va_list arguments;
    va_start(arguments, format);
    write_formatted(format, arguments);
    va_end(arguments);
}

void audit_dump(uint32_t flag, const char* format, ...) {
    if (!audit_logging(flag)) return;
    va_list arguments;
    va_start(arguments, format);
    write_formatted(format, arguments);
    va_end(arguments);
}

}  // namespace tarv::driver
