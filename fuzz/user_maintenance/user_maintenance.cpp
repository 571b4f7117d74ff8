// The input is a batch line: cut into words, read as options, and shown with its secrets hidden; it is also read as
// an environment list and as the server of MSQL_SERVERHOST.
#include <algorithm>
#include <cstdlib>

#include "driver/admin/msql/server_host.h"
#include "driver/admin/users/batch_words.h"
#include "driver/admin/users/options.h"
#include "util/strings.h"

using namespace tarv;
using namespace tarv::dba;

namespace {

void check_words(std::string_view line) {
    const auto words = batch_words(line);
    const std::string shown = hidden_batch_line(line);
    if (!words) return;
    if (words->size() > kMostBatchWords) std::abort();
    for (const std::string_view word : *words) {
        if (word.size() > kLongestBatchWord || word.data() < line.data() ||
            word.data() + word.size() > line.data() + line.size())
            std::abort();
    }
    // A password that follows its option as a word of its own shows once less than it stands in the line.
    const auto occurrences = [](std::string_view text, std::string_view part) {
        size_t count = 0;
        for (size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; at += part.size()) ++count;
        return count;
    };
    for (size_t i = 0; i + 1 < words->size(); ++i) {
        const std::string_view option = (*words)[i], value = (*words)[i + 1];
        // Lower-case letters and digits, which the hiding text cannot make anew.
        const bool plain =
            !value.empty() && std::ranges::all_of(value, [](char c) { return is_lower(c) || is_digit(c); });
        // A "-p" that is the value of an option before it, which keeps any value, is no option.
        const std::string_view before = i > 0 ? (*words)[i - 1] : std::string_view();
        const bool is_value = before.size() > 1 && before[0] == '-' &&
                              std::string_view("pPoibq").find(before.back()) != std::string_view::npos;
        if (option != "-p" || !plain || is_value) continue;
        if (occurrences(shown, value) >= occurrences(line, value)) std::abort();
    }
}

/// Read as options, with no -b or -q, which would open files.
void check_options(std::string_view line) {
    const auto words = batch_words(line);
    if (!words) return;
    std::vector<std::string> texts;
    for (const std::string_view word : *words) {
        if (word.starts_with('-') && word.find_first_of("bq") != std::string_view::npos) continue;
        texts.emplace_back(word);
    }
    std::vector<char*> arguments{const_cast<char*>("")};
    for (std::string& text : texts) arguments.push_back(text.data());
    DbaContext context;
    context.flags = kBatchMode;
    context.out = sopen_path("/dev/null", "w");
    if (!context.out) return;
    read_options(context, {arguments.data(), arguments.size()}, false);
}

void check_environment_list(std::string_view list) {
    size_t total = 0;
    for (const std::string_view piece : env_list_pieces(list)) {
        if (piece.empty() || piece.find(',') != std::string_view::npos) std::abort();
        total += piece.size() + 1;
    }
    if (total > list.size() + 1) std::abort();
    const std::string shown = hidden_env_list(list);
    for (size_t at = 0; (at = shown.find('=', at)) != std::string::npos; ++at) {
        if (shown.compare(at + 1, kHidden.size(), kHidden) != 0) std::abort();
    }
}

void check_server(std::string_view variable) {
    const std::string server = msql_admin::msql_server_host(variable);
    if (server.size() > variable.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_words(input);
    check_options(input);
    check_environment_list(input);
    check_server(input);
    return 0;
}
