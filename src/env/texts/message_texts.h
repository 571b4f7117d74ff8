#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarv {

/// A translatable message. Its text may be a printf format: a translation takes its place only when that would read
/// the same arguments as the default.
/// A default without escapes is its own text, so that a start copies none of the tables' defaults.
class MessageText {
public:
    /// `default_text` lasts as long as the row and ends with a NUL, as a literal does.
    MessageText(std::string_view key, std::string_view default_text);

    const char* c_str() const { return own_ ? text_.c_str() : default_text.data(); }
    std::string_view text() const { return own_ ? std::string_view(text_) : default_text; }

    void translate(std::string text);
    void restore_default();

    std::string_view key;
    std::string_view default_text;  // with its escapes

private:
    std::string text_;  // the translation or the unescaped default, when own_
    bool own_ = false;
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
