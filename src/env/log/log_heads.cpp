#include "env/log/log_heads.h"

#include "env/settings/registry.h"
#include "env/texts/error_texts.h"
#include "env/users/user_record.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {

namespace {

std::string described(int32_t number, const std::string& text) {
    return number == 0 ? "0" : formatted("%d (%s)", number, text.c_str());
}

}  // namespace

std::string frame_head(const MessageOrigin& origin) {
    const auto& [area, error, extra_info] = origin;
    const UserRecord& user = user_record();
    std::string head = formatted("Log message called from %s: #%d keyword: %s\n", area.file, area.line, area.word);
    head += formatted("Pid %d Pset %s\n", platform::process_id(), log_get_pset().c_str());
    head += formatted("user_type %c language %c user_name %s tty %ss\n", user.usertype, user.language,
                      user.name.c_str(), user.terminal.c_str());
    head += extra_info;
    head += formatted("Errno %s qdm_errno %s\n", described(error, al_errno_text(error)).c_str(),
                      described(qdm_errno, qdm_errno_text(qdm_errno)).c_str());
    return head + formatted("Windows error %d (%s)\n", error, al_errno_text(error).c_str());
}

std::string event_head(const MessageOrigin& origin) {
    const auto& [area, error, extra_info] = origin;
    const UserRecord& user = user_record();
    const std::pair<const char*, std::string> rows[] = {
        {"Env", reg_current_env_name() + " (" + al_get_qrv() + ')'},
        {"Program", formatted("%s file %s # %d", log_get_progname().c_str(), area.file, area.line)},
        {"Keyword", area.word},
        {"User", formatted("%s type:%c language:%c", user.name.c_str(), user.usertype, user.language)},
        {"Process", std::to_string(platform::process_id())},
        {"Proc.Set", log_get_pset()},
        {"Lasterror", described(error, al_errno_text(error))},
        {"Errno", described(error, al_errno_text(error))},
        {"QdmErrno", described(qdm_errno, qdm_errno_text(qdm_errno))},
        {"ExtraInfo", extra_info.empty() ? "N/A" : std::string(trim_right(extra_info, "\n"))},
    };
    std::string head;
    for (const auto& [label, value] : rows) head += formatted("%s\t: %s\n", label, value.c_str());
    return head + "Message\t:";
}

void run_error_hook(const MessageOrigin& origin, const std::string& text) {
    const UserRecord& user = user_record();
    if (user.log_errorhook.empty()) return;
    // The shell sees only the configured command; all else reaches that as arguments.
    const LogArea& area = origin.area;
    std::ignore = platform::run(
        {.program = "/bin/sh",
         .arguments = {"-c", user.log_errorhook + " \"$@\"", "log_errorhook", log_get_progname(), area.file,
                       std::to_string(area.line), area.word, user.name, "0", std::to_string(platform::process_id()),
                       log_get_pset(), std::to_string(origin.error_number), std::to_string(qdm_errno), text},
         .input = platform::Command::kNowhere});
}

}  // namespace tarv
