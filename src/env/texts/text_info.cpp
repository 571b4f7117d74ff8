/*
 * Reads a text file entry by entry and hands each key with its unescaped text to a callback, which
 * can end the reading early. Malformed lines are logged and passed over. Printing is a callback on
 * the same reader.
 */
#include "env/texts/text_info.h"

#include "env/files/directories.h"
#include "env/log/log.h"
#include "util/escapes.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// The position of the quote that ends `text`, or npos.
size_t closing_quote(std::string_view text) {
    constexpr char kMultibyteLead = '\x9b';
    // Here the text begins after the opening quote, so the result is also the length of the
    // content: 3 for abc followed by a quote.
    for (size_t at = 0; at < text.size(); at += text[at] == kMultibyteLead ? 4 : text[at] == '\\' ? 2 : 1) {
        if (text[at] == '"') return at;
    }
    return text.npos;
}

}  // namespace

int load_text_info(std::string_view name, char language,
                   const std::function<int(std::string_view key, const std::string& text)>& take) {
    const StreamPtr file = al_qrv_path_list("lib/textinf/" + std::string(name) + '0' + language);
    if (!file) return -1;
    // Saved before the callback runs, since that may open files itself.
    const std::string path = sopen_last_name();

    std::string line;
    for (int number = 1; sgets_crlf(line, *file); ++number) {
        const std::string_view entry = trim_left(line);
        if (entry.empty() || entry.starts_with('#')) continue;
        const std::string_view key = entry.substr(0, entry.find_first_of(kWhiteSpace));
        const std::string_view quoted = trim_left(entry.substr(key.size()));
        const size_t length = quoted.empty() ? quoted.npos : closing_quote(quoted.substr(1));
        if (!quoted.empty() && !quoted.starts_with('"')) {
            log_mesg("hashtext", 0, "Unexpected char at %d of %s, \" expected.\n", number, path.c_str());
        } else if (length == quoted.npos) {
            log_mesg("hashtext", 0, "Unexpected eof at %d of %s\n", number, path.c_str());
        } else if (const int answer = take(key, al_unescape(quoted.substr(1, length)))) {
            return answer;
        }
    }
    return 0;
}

void print_text_info(std::string_view name, char language) {
    constexpr size_t kShownLength = 110;
    // The heading is printed before the file is opened, so it appears even without a file.
    std::printf("Contents of textfile %s0%c\n\n", std::string(name).c_str(), language);
    load_text_info(name, language, [](std::string_view key, const std::string& text) {
        std::printf("%-15s \"%s\"\n", std::string(key).c_str(),
                    al_escape(text, kEscapeKeepBlanks + 8, kShownLength).c_str());
        return 0;
    });
}

}  // namespace tarv
