#include "env/settings/options.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "env/log/log.h"
#include "env/settings/variables.h"

namespace tarv {
namespace {

/// What the C library's strtol or strtoul gives for a 32-bit long: a number beyond its range is the nearest end of
/// it, not what is left of the number's lower bits. A 16-bit target then takes the low half, as a C assignment does.
template <class Integer>
int64_t c_long_value(const char* text, char** rest) {
    if constexpr (std::is_signed_v<Integer>) {
        return std::clamp<long long>(std::strtoll(text, rest, 0), INT32_MIN, INT32_MAX);
    } else {
        return static_cast<int64_t>(std::min<unsigned long long>(std::strtoull(text, rest, 0), UINT32_MAX));
    }
}

class OptionParser {
public:
    explicit OptionParser(std::span<char* const> args) : args_(args) {}

    int parse(std::span<const Option> options) {
        while (next_ < args_.size() && args_[next_][0] == '-' && std::string_view(args_[next_]) != "--") {
            option_ = args_[next_++];
            const auto known = std::ranges::find(options, std::string_view(option_ + 1), &Option::name);
            if (!(known != options.end() ? apply(*known) : apply_common())) return -1;
        }
        return static_cast<int>(next_);
    }

private:
    bool apply(const Option& option) {
        return std::visit([this](const auto& target) { return fill(target); }, option.target);
    }

    bool fill(char* letter) {
        if (!take_argument()) return false;
        *letter = argument_[0];
        return true;
    }

    bool fill(std::string* text) {
        if (!take_argument()) return false;
        *text = argument_;
        return true;
    }

    template <class Integer>
    bool fill(Integer* number) {
        if (!take_argument(std::is_signed_v<Integer>)) return false;
        char* rest = nullptr;
        *number = static_cast<Integer>(c_long_value<Integer>(argument_, &rest));
        if (*rest == '\0') return true;
        log_mesg("arg", kLogStderr, "Can't convert '%s' part of value after argument '%s'", rest, option_);
        return false;
    }

    bool fill(const SetBits& set) {
        *set.word |= set.bits;
        return true;
    }

    bool fill(const Action& action) {
        action.run();
        if (action.then_exit) std::exit(0);
        return true;
    }

    bool fill(const ActionWithArgument& action) {
        return take_argument() && fill(Action{[&] { action.run(argument_); }, action.then_exit});
    }

    bool apply_common() {
        if (std::string_view(option_) == "-set") return take_argument() && set_variable();
        log_mesg("arg", kLogStderr, "Unknown argument: %s", option_);
        return false;
    }

    bool take_argument(bool may_be_negative = false) {
        if (next_ < args_.size() && (may_be_negative || args_[next_][0] != '-')) {
            argument_ = args_[next_++];
            return true;
        }
        log_mesg("arg", kLogStderr, "Argument expected after '%s'", option_);
        return false;
    }

    bool set_variable() {
        const std::string_view setting = argument_;
        const size_t equals = setting.find('=');
        if (equals == setting.npos) {
            log_mesg("arg", kLogStderr, "'%s': VAR=VALUE expected", argument_);
            return false;
        }
        std::string value(setting.substr(equals + 1));
        if ((value.starts_with('"') || value.starts_with('\'')) && !complete_quoted(value)) {
            log_mesg("arg", kLogStderr, "Quoted argument not terminated properly: %s", argument_);
            return false;
        }
        al_setenv(setting.substr(0, equals), value);
        return true;
    }

    /// A quoted value goes on over the following arguments.
    bool complete_quoted(std::string& value) {
        const char quote = value.front();
        value.erase(0, 1);
        while (value.find(quote) == value.npos) {
            if (next_ == args_.size()) return false;
            value.append(" ").append(args_[next_++]);
        }
        value.erase(value.rfind(quote), 1);
        return true;
    }

    std::span<char* const> args_;
    size_t next_ = 1;
    const char* option_ = nullptr;
    const char* argument_ = nullptr;
};

}  // namespace

int al_parse_args(std::span<char* const> args, std::span<const Option> options, const UsagePrinter& usage) {
    if (usage) answer_help(args, usage);
    return OptionParser(args).parse(options);
}

}  // namespace tarv
