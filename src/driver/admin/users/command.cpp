#include "driver/admin/users/command.h"

#include <cstdarg>
#include <vector>

#include "driver/admin/users/batch_words.h"
#include "driver/admin/users/operations.h"
#include "driver/admin/users/options.h"
#include "driver/admin/users/results.h"
#include "driver/admin/users/trace_log.h"
#include "driver/admin/users/usage.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/host_names.h"
#include "env/system/version.h"
#include "env/users/password.h"
#include "env/users/users.h"
#include "platform/descriptor.h"
#include "util/strings.h"

namespace tarv::dba {
namespace {

constexpr size_t kPasswordRoom = 257;

bool is_version_request(int argc, char** argv) {
    return argc == 2 && argv[1][0] == '-' && (argv[1][1] == 'v' || argv[1][1] == 'V');
}

/// Clears what belongs to one batch line; the list, the output, the login and the batch stay.
void clear_line(DbaContext& context) {
    context.flags &= ~(kAdministratorMode | kNoUsersFile | kPlainCipher);
    context.operation = Operation::kNone;
    context.error = context.native_error = 0;
    for (std::string* text : {&context.tarv_user, &context.dbms_user, &context.group, &context.admin_user,
                              &context.current_password, &context.user_password, &context.group_password,
                              &context.admin_password, &context.message, &context.native_text}) {
        text->clear();
    }
}

/// A batch file holds its passwords enciphered: a tagged value by its method, 32 characters by method 0; anything
/// else is no password.
void decipher_passwords(DbaContext& context) {
    for (std::string* password :
         {&context.user_password, &context.group_password, &context.current_password, &context.admin_password}) {
        if (password->empty()) continue;
        CipherResult plain = user_pwd_decrypt(*password, kCryptPlain, kPasswordRoom);
        *password = plain ? std::move(plain.text) : std::string();
    }
}

/// Both modes hold once the options were read whole: only a line whose options stopped at an error keeps the files.
void force_modes(DbaContext& context) {
    context.flags |= kAdministratorMode | kNoUsersFile;
}

bool run_checked(DbaContext& context) {
    return check_arguments(context) && run_operation(context);
}

bool run_batch_line(DbaContext& context, std::string_view line) {
    clear_line(context);
    const auto words = batch_words(line);
    if (!words) {
        context.error = -1;
        dba_rule_result(context, "Invalid arguments");
        return false;
    }
    std::vector<std::string> texts(words->begin(), words->end());
    std::vector<char*> arguments{const_cast<char*>("")};
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    const OptionsRead read = read_options(context, {arguments.data(), arguments.size() - 1}, false);
    if (read == OptionsRead::kRead) force_modes(context);
    if (context.operation == Operation::kUsage) {
        context.error = -1;
        dba_rule_result(context, "Invalid arguments");
        return false;
    }
    decipher_passwords(context);
    const bool succeeded = run_checked(context);
    return succeeded && read == OptionsRead::kRead;
}

/// A line too long to run is read to its end, and fails whole: no part of it runs as a line of its own. So much of
/// it is kept as shows that it is too long.
bool read_batch_line(al_stream& batch, std::string& line) {
    constexpr size_t kRead = kLongestBatchLine + 1;
    if (!sgets_crlf(line, batch, kRead)) return false;
    if (line.size() < kRead) return true;
    for (std::string rest; sgets_crlf(rest, batch, kRead) && rest.size() == kRead;) {
    }
    return true;
}

int run_batch(DbaContext& context) {
    dba_trace(context, "process_batch:\n");
    int result = 0;
    for (std::string line; read_batch_line(*context.batch, line);) {
        if (line.starts_with('#')) continue;
        dba_tracef(context, "\n%s\n", hidden_batch_line(line).c_str());
        if (!run_batch_line(context, line)) result = 1;
    }
    dba_tracef(context, "process_batch done ret = %d\n", result);
    return result;
}

}  // namespace

void dba_trace(DbaContext& context, std::string_view text) {
    if (context.log) context.log->write(text);
}

void dba_tracef(DbaContext& context, const char* format, ...) {
    if (!context.log || !context.log->is_open()) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    context.log->write(text);
}

const char* dba_current_domain() {
    return nullptr;
}

const std::string& dba_current_domain_or_computer() {
    static const std::string computer = get_host_name();
    return computer;
}

int dba_main(int argc, char** argv, DatabasePart part) {
    DbaContext context;
    // The few messages that come before the output, or instead of it, go to standard error.
    if (!platform::is_open(platform::kStandardError)) return 2;
    if (is_version_request(argc, argv)) {
        print_version();
        return 0;
    }
    log_set_progname(argv[0], kLogFile);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);
    TraceLog log = TraceLog::open_configured();
    context.log = &log;
    part(context);

    const OptionsRead read = read_options(context, {argv, static_cast<size_t>(argc)}, true);
    if (read != OptionsRead::kRead) return read == OptionsRead::kStopped ? 1 : 2;
    force_modes(context);
    if (!context.out) {
        context.out = sdopen(1, "w");
        if (!context.out) {
            std::fprintf(stderr, "Error %d when re-opening stdout\n", errno);
            return 2;
        }
    }
    if (context.operation == Operation::kUsage) {
        print_usage(stdout);
        std::fflush(stdout);
        if (context.operations.usage_extension) context.operations.usage_extension(context);
        return 0;
    }
    int status;
    if (context.flags & kBatchMode) {
        status = run_batch(context);
    } else {
        status = run_checked(context) ? 0 : 1;
    }
    if (context.logged_in && context.operations.logout) context.operations.logout(context);
    sclose(context.out);
    return status;
}

}  // namespace tarv::dba
