/*
 * Walks a command line word by word and hands plain words, package values and option letters to
 * the caller's handlers; GeneratorOptionWord refers to the walk's own indexes, so a handler that
 * takes a value also moves the walk on.
 */
#include "env/settings/generator_options.h"

#include "env/settings/variables.h"

namespace tarv {

// For "-ofile" at 'o' the value is "file"; for "-o" it is the next word, which the outer loop then
// passes over.
std::optional<std::string> GeneratorOptionWord::value() {
    const std::string rest = text().substr(at_ + 1);
    at_ = text().size();
    if (!rest.empty()) return rest;
    if (index_ + 1 < arguments_.size()) return arguments_[++index_];
    return std::nullopt;
}

std::optional<int> walk_generator_options(const std::vector<std::string>& arguments,
                                          const GeneratorOptionHandlers& handlers) {
    for (size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (!argument.starts_with('-')) {
            if (!handlers.plain(argument)) return std::nullopt;
            continue;
        }
        if (argument == "-pacc" || argument == "-set") {
            // As the last word, either option is passed over without a value.
            if (index + 1 >= arguments.size()) continue;
            const std::string& value = arguments[++index];
            if (argument == "-set") {
                al_setenv_assignment(value);
            } else {
                handlers.package_combination(value);
            }
            continue;
        }
        size_t at = 1;
        GeneratorOptionWord word(arguments, index, at);
        for (; at < argument.size(); ++at) {
            if (const std::optional<int> status = handlers.letter(argument[at], word)) return status;
        }
    }
    return std::nullopt;
}

}  // namespace tarv
