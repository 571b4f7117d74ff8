/*
 * Keeps tables of messages whose built-in texts can be replaced by translations from a text file.
 * Loading reads the file line by line, finds the row by its key and replaces the text only if its
 * printf conversions fit the default. A faulty line is logged and skipped, so the rest of the file
 * still counts. Restoring a table drops the translations, which also happens to the built-in table
 * when the process state is forgotten.
 */
#include "env/texts/message_texts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "util/escapes.h"
#include "util/formats.h"
#include "util/multibyte.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

/// Where the quoted text that `text` begins with is closed, or npos.
size_t closing_quote(std::string_view text) {
    // The scan starts after the opening quote. It steps over an escaped character and over the
    // rest of a multibyte character, whose bytes could otherwise pass for a quote or backslash.
    // Empty text gives npos.
    for (size_t at = 1; at < text.size(); ++at) {
        if (text[at] == '"') return at;
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == kMultibyteLead) {
            at += kMultibyteLength - 1;
        }
    }
    return std::string_view::npos;
}

void apply_line(MessageTable table, std::string_view line, int number, const std::string& file) {
    line = trim_left(line);
    if (line.empty() || line.starts_with('#')) return;

    const std::string key(line.substr(0, line.find_first_of(kWhiteSpace)));
    const std::string_view quoted = trim_left(line.substr(key.size()));
    if (!quoted.empty() && !quoted.starts_with('"')) {
        log_mesg("hashtext", 0, "Unexpected char at %d of %s\n", number, file.c_str());
        return;
    }
    const size_t end = closing_quote(quoted);
    if (end == std::string_view::npos) {
        log_mesg("hashtext", 0, "Unexpected eof at %d of %s\n", number, file.c_str());
        return;
    }
    // Quoting is checked before the key is looked up, so a malformed line is logged even for an
    // unknown key, while a well-formed one is ignored silently.
    MessageText* message = al_find_text_entry(table, key);
    if (!message) return;

    // For "abc" with its quotes, end is 4 and the three characters from position 1 are taken. A
    // translation shows its key in front, as in "[AL_VRCN] ...".
    std::string text = al_unescape('[' + key + "] " + std::string(quoted.substr(1, end - 1)));
    if (format_fits(text, al_unescape(message->default_text))) {
        message->translate(std::move(text));
    } else {
        log_mesg("hashtext", 0, "Conversions do not fit message %s at %d of %s\n", key.c_str(), number, file.c_str());
    }
}

/// Another environment's translations are read into the default texts.
std::vector<MessageText>& with_defaults_restored(std::vector<MessageText>& table) {
    // The callback keeps a reference, so the table must live until the process ends.
    on_forget_process_state([&table] { al_unescape_table(table); });
    return table;
}

}  // namespace

MessageText::MessageText(std::string_view key, std::string_view default_text) : key(key), default_text(default_text) {
    restore_default();
}

void MessageText::translate(std::string text) {
    // Replacing the text can invalidate pointers that c_str() returned earlier.
    text_ = std::move(text);
    own_ = true;
}

void MessageText::restore_default() {
    own_ = al_unescape_changes(default_text);
    text_ = own_ ? al_unescape(default_text) : std::string();
}

void al_unescape_table(MessageTable table) {
    for (MessageText& message : table) message.restore_default();
}

int al_load_text_hash(MessageTable table, std::string_view module, char language) {
    if (const auto chosen = al_getenv_nonempty("AL_TEXT_LANG")) language = chosen->front();
    // Exactly two characters of the module are used: "al" with language '2' opens
    // lib/textinf/altext02.
    const StreamPtr stream =
        al_qrv_path_list(formatted("lib/textinf/%2.2stext0%c", std::string(module).c_str(), language));
    if (!stream) return -1;

    // The name is fetched before another open can replace it.
    const std::string file = sopen_last_name();
    int number = 0;
    // Rows that the file does not mention keep their present text, and a key that occurs twice
    // ends with its last fitting translation.
    for (std::string line; sgets(line, *stream);) apply_line(table, line, ++number, file);
    return 0;
}

void al_print_text_table(MessageTable table) {
    constexpr size_t kMaxShown = 110;
    for (const MessageText& message : table) {
        const std::string text =
            replace_all(al_escape(al_unescape(message.default_text), kEscapeKeepBlanks + 10, kMaxShown), "\"", "\\\"");
        std::printf("%-15s \"%s\"\n", std::string(message.key).c_str(), text.c_str());
    }
}

MessageText* al_find_text_entry(MessageTable table, std::string_view key) {
    const auto message = std::ranges::find(table, key, &MessageText::key);
    return message == table.end() ? nullptr : &*message;
}

MessageTable al_message_table() {
    // The rows must stay in the order of AlMessage, because al_text uses the enumerator as an
    // index. The vector is never destroyed, so messages remain available during exit.
    static auto& table = with_defaults_restored(*new std::vector<MessageText>{
        {"AL_CANTOPEN", "Can't open %s: error %d\n"},
        {"AL_UNEXEOL", "Unexpected end of line at line %d in file %s\n"},
        {"AL_BADSETNO", "Bad character set number at line %d of %s\n"},
        {"AL_DISCARD", "%s sequences: \"%s\" discarded\n"},
        {"AL_IDENTICAL", "Identical key: '%s'"},
        {"AL_OVERLAP", "Overlapping key: '%s'"},
        {"AL_UNEXPEOF", "Unexpected end of file at line %d in file %s"},
        {"AL_EMPTYSTR", "Empty string at line %d in file %s"},
        {"AL_UNKENT", "Unknown entry at line %d in file %s (%s)"},
        {"AL_RESNOTFND", "Resource '%s' not found\n"},
        {"AL_BADRESTYPE", "Bad resource type for '%s'\n"},
        {"AL_VRCN", "resource n_vrc_path should be defined before vrc_path\n"},
        {"AL_MAXVRC", "Too many or changed vrc_path entries, maximum %d according to n_vrc_path\n"},
        {"AL_MAXRES", "Can't add more resources. Limit is %d arrays\n"},
    });
    return table;
}

}  // namespace tarv
