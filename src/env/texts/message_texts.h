#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarv {

/// A translatable message. Its text may be a printf format: a translation takes its place only when that would read
/// the same arguments as the default.
struct MessageText {
    MessageText(std::string_view key, std::string_view default_text);

    const char* c_str() const { return text.c_str(); }

    std::string_view key;
    std::string_view default_text;  // with its escapes
    std::string text;
};

using MessageTable = std::span<MessageText>;

/// Puts the defaults back.
void al_unescape_table(MessageTable table);
/// Loads lib/textinf/<module>text0<language> over the table; AL_TEXT_LANG overrides the language. -1 without a file.
int al_load_text_hash(MessageTable table, std::string_view module, char language);
/// Writes the defaults to standard output, in the form of a text file.
void al_print_text_table(MessageTable table);
MessageText* al_find_text_entry(MessageTable table, std::string_view key);

/// The messages of module "al".
enum AlMessage {
    AL_CANTOPEN,
    AL_UNEXEOL,
    AL_BADSETNO,
    AL_DISCARD,
    AL_IDENTICAL,
    AL_OVERLAP,
    AL_UNEXPEOF,
    AL_EMPTYSTR,
    AL_UNKENT,
    AL_RESNOTFND,
    AL_BADRESTYPE,
    AL_VRCN,
    AL_MAXVRC,
    AL_MAXRES,
};

MessageTable al_message_table();
inline const char* al_text(AlMessage message) {
    return al_message_table()[message].c_str();
}

}  // namespace tarv
