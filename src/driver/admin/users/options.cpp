#include "driver/admin/users/options.h"

#include <algorithm>
#include <cerrno>

#include "driver/admin/users/results.h"
#include "util/strings.h"

namespace tarv::dba {
namespace {

bool is_password(char letter) {
    return letter == 'p' || letter == 'P' || letter == 'o' || letter == 'i';
}

std::string* field_of(DbaContext& context, char letter) {
    switch (letter) {
        case 'a':
        case 'd':
        case 'r': return &context.tarv_user;
        case 'A':
        case 'D':
        case 'R':
        case 'G': return &context.group;
        case 'm': return &context.dbms_user;
        case 'c': return &context.admin_user;
        case 'o': return &context.current_password;
        case 'p': return &context.user_password;
        case 'P': return &context.group_password;
        case 'i': return &context.admin_password;
        default: return nullptr;
    }
}

Operation operation_of(char letter) {
    switch (letter) {
        case 'a': return Operation::kAddUser;
        case 'd': return Operation::kDropUser;
        case 'r': return Operation::kChangeUserPassword;
        case 'A': return Operation::kAddGroup;
        case 'D': return Operation::kDropGroup;
        case 'R': return Operation::kChangeGroupPassword;
        case 'h': return Operation::kCheckPassword;
        case 'O': return Operation::kSetEnvironment;
        case 'U': return Operation::kUsage;
        default: return Operation::kNone;
    }
}

/// A value that begins with '-' is no value: the option is read again from there.
bool give_back(ShortOptions& options) {
    const std::string_view value = options.value;
    const char* argument = options.arguments[options.index - 1];
    --options.index;
    options.offset = value.data() == argument ? 1 : static_cast<size_t>(value.data() - argument) + 1;
    return true;
}

OptionsRead stop(DbaContext& context, const char* format, std::string_view letter) {
    context.error = -1;
    dba_rule_result(context, formatted(format, std::string(letter).c_str()));
    return OptionsRead::kStopped;
}

/// A password of the command line is cleared from the argument vector once it has been read, so that the process's
/// command line, which every account of the machine may read, no longer shows it.
void clear_argument(const ShortOptions& options) {
    char* argument = options.arguments[options.index - 1];
    const size_t at = static_cast<size_t>(options.value.data() - argument);
    std::fill_n(argument + at, options.value.size(), '\0');
}

OptionsRead not_opened(std::string_view path) {
    std::fprintf(stderr, "Error %d when opening file %s\n", errno, std::string(path).c_str());
    return OptionsRead::kFileNotOpened;
}

}  // namespace

bool takes_value(char letter) {
    const size_t at = kOptionLetters.find(letter);
    return letter != ':' && at != std::string_view::npos && at + 1 < kOptionLetters.size() &&
           kOptionLetters[at + 1] == ':';
}

OptionsRead read_options(DbaContext& context, std::span<char* const> arguments, bool command_line) {
    const bool in_batch = context.flags & kBatchMode && !command_line;
    // "--help" is no option of this command either: its first letter, '-', is an unknown one.
    ShortOptions options{.arguments = arguments, .letters = kOptionLetters, .report_errors = false};
    for (int letter; (letter = al_getopt(options)) != kEndOfOptions;) {
        if (letter == kBadOption) {
            return stop(context, takes_value(options.letter) ? "Missing argument for option: %s" : "Illegal option: %s",
                        std::string_view(&options.letter, 1));
        }
        const char option = static_cast<char>(letter);
        if (takes_value(option) && option != 'b' && option != 'q' && options.value.starts_with('-') &&
            !(in_batch && is_password(option))) {
            give_back(options);
            if (std::string* field = field_of(context, option)) field->clear();
            if (option == 'O') context.env_list.reset();
            if (const Operation operation = operation_of(option); operation != Operation::kNone)
                context.operation = operation;
            continue;
        }
        if (std::string* field = field_of(context, option)) *field = options.value;
        if (command_line && is_password(option)) clear_argument(options);
        if (const Operation operation = operation_of(option); operation != Operation::kNone)
            context.operation = operation;
        switch (option) {
            case 'O': context.env_list = std::string(options.value); break;
            case 'F': context.flags |= kAdministratorMode; break;
            case 'n': context.flags |= kNoUsersFile; break;
            case 'e': context.flags |= kPlainCipher; break;
            case 'b':
                if (context.flags & kBatchMode) return stop(context, "%s", "Recursive batch file not allowed");
                context.batch = sopen(options.value, "rt");
                if (!context.batch) return not_opened(options.value);
                context.flags |= kBatchMode;
                break;
            case 'q':
                if (context.out) return stop(context, "%s", "Recursive output file not allowed");
                context.out = sopen(options.value, "wt");
                if (!context.out) return not_opened(options.value);
                break;
            default: break;
        }
    }
    return OptionsRead::kRead;
}

}  // namespace tarv::dba
