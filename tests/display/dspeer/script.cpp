/*
 * Turns the lines of a script into calls on a Peer. split_words cuts a line into words, and
 * run_command chooses the action by the first word and has the helpers above it parse the others
 * into numbers, texts, types, attributes, rules and patterns. No state is kept here between lines:
 * text mode, time limit and rules live in the Peer, so a command works with what earlier lines
 * have set. Peer::fail does not return, so the helpers use a parsed value right after its check.
 */
#include "display/dspeer/script.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dspeer {
namespace {

// The base of the paths that write_file takes: $QRV, or the current directory when the variable is
// not set.
std::string root() {
    const char* const qrv = std::getenv("QRV");
    return qrv ? qrv : ".";
}

// Reads a whole word as a decimal number, or as a hexadecimal one after "0x". The sign is taken
// off before the prefix is looked for, so "-0x10" gives -16. Trailing characters, a missing digit
// and a value too large for int64_t all end in fail.
int64_t number_of(Peer& peer, const std::string& word) {
    int64_t value = 0;
    std::string_view text = word;
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x")) {
        base = 16;
        text.remove_prefix(2);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) peer.fail("not a number: " + word);
    return negative ? -value : value;
}

/// A quoted text, or a word as it stands.
std::string text_of(Peer& peer, const std::string& word) {
    if (!word.starts_with('"')) return word;
    // A string attribute has the same quoting as the script.
    const std::optional<Value> value = parse_value(15, word);
    if (!value) peer.fail("a malformed text: " + word);
    return value->bytes;
}

int type_of(Peer& peer, const std::string& word) {
    const std::optional<int> type = message_type(word);
    if (!type) peer.fail("no such message type: " + word);
    return *type;
}

// Splits at the first '=', so the value itself may hold more of them. The id is also looked up in
// the attribute table, because the message for a bad value takes the name from there.
Attribute attribute_of(Peer& peer, const std::string& word) {
    const size_t equals = word.find('=');
    if (equals == word.npos) peer.fail("not NAME=VALUE: " + word);
    const std::optional<int> id = attribute_id(word.substr(0, equals));
    if (!id || !attribute_info(*id)) peer.fail("no such attribute: " + word.substr(0, equals));
    std::optional<Value> value = parse_value(*id, word.substr(equals + 1));
    if (!value) peer.fail("not a value of " + std::string(attribute_info(*id)->name) + ": " + word.substr(equals + 1));
    return {*id, std::move(*value)};
}

std::vector<Attribute> attributes_of(Peer& peer, const std::vector<std::string>& words, size_t first) {
    std::vector<Attribute> attributes;
    for (size_t i = first; i < words.size(); ++i) attributes.push_back(attribute_of(peer, words[i]));
    return attributes;
}

/// reply ATTR=VALUE..., error, or silent.
Rule rule_of(Peer& peer, const std::vector<std::string>& words, size_t first) {
    Rule rule;
    // With no words left this is a plain reply: "on TYPE" has two words and first is 2, so
    // attributes_of starts at 3 and yields an empty list.
    if (first >= words.size() || words[first] == "reply") {
        rule.attributes = attributes_of(peer, words, first + 1);
    } else if (words[first].find('=') != std::string::npos) {
        // The word "reply" may be left out, so the attributes begin at this word and not at the
        // one after it.
        rule.attributes = attributes_of(peer, words, first);
    } else if (words[first] == "error" && words.size() == first + 1) {
        rule.kind = Rule::Kind::kError;
    } else if (words[first] == "silent" && words.size() == first + 1) {
        rule.kind = Rule::Kind::kSilent;
    } else {
        peer.fail("an answer is reply ATTR=VALUE..., error or silent");
    }
    return rule;
}

// Builds the pattern for expect, exactly and next; only the word "exactly" sets the flag that
// forbids further attributes. The prefixes process= and object= are tested first, since
// attribute_of would otherwise take them for attribute names.
Pattern pattern_of(Peer& peer, const std::vector<std::string>& words) {
    if (words.size() < 2) peer.fail(words[0] + " wants a message type");
    Pattern pattern;
    pattern.exact = words[0] == "exactly";
    pattern.type = type_of(peer, words[1]);
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.starts_with("process=")) {
            // Numbers wrap to 32 bits, so process=-1 asks for 4294967295.
            pattern.process = static_cast<uint32_t>(number_of(peer, word.substr(8)));
        } else if (word.starts_with("object=")) {
            pattern.object = static_cast<uint32_t>(number_of(peer, word.substr(7)));
        } else if (word.starts_with('!')) {
            const std::optional<int> id = attribute_id(word.substr(1));
            if (!id || !attribute_info(*id)) peer.fail("no such attribute: " + word.substr(1));
            pattern.absent.push_back(*id);
        } else {
            pattern.attributes.push_back(attribute_of(peer, word));
        }
    }
    return pattern;
}

// The limits count the command word too: 2, 2 means exactly one argument.
void want_words(Peer& peer, const std::vector<std::string>& words, size_t least, size_t most) {
    if (words.size() < least || words.size() > most) peer.fail("wrong number of words for " + words[0]);
}

void write_file(Peer& peer, const std::vector<std::string>& words, std::ios::openmode mode) {
    want_words(peer, words, 3, 3);
    const std::string path = root() + "/" + words[1];
    std::error_code ignored;
    // The error is dropped because a directory that could not be made shows up below, when the
    // stream fails to open.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream file(path, std::ios::binary | mode);
    file << text_of(peer, words[2]);
    if (!file) peer.fail("cannot write " + path);
}

void send_event(Peer& peer, const std::vector<std::string>& words) {
    if (words.size() < 3) peer.fail("event KIND PROCESS OBJECT WORDS...");
    const std::optional<int> kind = event_kind(words[1]);
    if (!kind) peer.fail("no such event kind: " + words[1]);
    std::vector<int64_t> values;
    // The object is not treated apart: it is the first of the values, and the words after it
    // follow in order. It therefore counts towards the number that encode_event accepts and that
    // the message below gives.
    for (size_t i = 3; i < words.size(); ++i) values.push_back(number_of(peer, words[i]));
    const std::optional<std::string> bytes =
        encode_event(*kind, static_cast<uint32_t>(number_of(peer, words[2])), values);
    if (!bytes) {
        peer.fail("event " + event_name(*kind) + " takes " + std::to_string(event_value_count(*kind)) + " values");
    }
    peer.send(*bytes, "event " + event_name(*kind));
}

/// Classes 3, 9 and 10, which carry attributes: TYPE-or-KIND PROCESS OBJECT ATTR=VALUE...
void send_with_attributes(Peer& peer, const std::vector<std::string>& words, int message_class) {
    if (words.size() < 4) peer.fail(words[0] + " wants a type, a process and an object");
    Message message;
    message.message_class = message_class;
    // An extended event names an event kind in its first argument; the other two classes name a
    // message type there, which is looked up in a different table.
    if (message_class == kExtendedEvent) {
        const std::optional<int> kind = event_kind(words[1]);
        if (!kind) peer.fail("no such event kind: " + words[1]);
        message.type = *kind;
    } else {
        message.type = type_of(peer, words[1]);
    }
    message.process = static_cast<uint32_t>(number_of(peer, words[2]));
    message.object = static_cast<uint32_t>(number_of(peer, words[3]));
    message.attributes = attributes_of(peer, words, 4);
    // The text mode is read at the moment of sending, so a "unicode" or "plain" line must come
    // before the message it is meant for.
    peer.send(encode_message(message, peer.mode()), words[0] + " " + format_message(message));
}

// Joins the words into one run of bytes, two digits to a byte, so "0aff 10" gives three bytes. The
// blanks between words only help reading, but a byte cannot be split over two words.
std::string bytes_of_hex(Peer& peer, const std::vector<std::string>& words) {
    std::string bytes;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() % 2 != 0) peer.fail("not hexadecimal bytes: " + word);
        for (size_t k = 0; k < word.size(); k += 2) {
            unsigned byte = 0;
            // from_chars stops at the first character that is no digit, so the end pointer must be
            // checked: "0x" would otherwise pass as the byte 0.
            if (std::from_chars(word.data() + k, word.data() + k + 2, byte, 16).ptr != word.data() + k + 2) {
                peer.fail("not hexadecimal bytes: " + word);
            }
            bytes += static_cast<char>(byte);
        }
    }
    return bytes;
}

void check_session(Peer& peer, const std::vector<std::string>& words) {
    std::vector<std::pair<std::string, std::string>> items;
    for (size_t i = 1; i < words.size(); ++i) {
        // A quoted key may hold blanks and '='.
        const size_t key_end = words[i].starts_with('"') ? words[i].find('"', 1) + 1 : 0;
        const size_t equals = words[i].find('=', key_end);
        if (equals == std::string::npos) peer.fail("not KEY=VALUE: " + words[i]);
        items.emplace_back(text_of(peer, words[i].substr(0, equals)), text_of(peer, words[i].substr(equals + 1)));
    }
    peer.check_session(items);
}

}  // namespace

// Cuts a line at blanks outside quotes. The quotes stay in the words, because text_of tells a
// quoted text from a bare word by them. An empty line or one with only a comment gives no words,
// and a quote left open takes the rest of the line into its word.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A carriage return counts as a blank, so lines ending in CR LF give the same words.
        if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (in_word) words.push_back(std::exchange(word, {}));
            in_word = false;
            continue;
        }
        // A '#' starts a comment only where a word could start; in a#b it is an ordinary
        // character.
        if (!quoted && !in_word && c == '#') break;
        in_word = true;
        word += c;
        if (c == '"') quoted = !quoted;
        // The character after a backslash is copied along with it, unseen by the quote test, so \"
        // does not end the quoted text. The backslash stays for parse_value to resolve.
        if (quoted && c == '\\' && i + 1 < line.size()) word += line[++i];
    }
    if (in_word) words.push_back(word);
    return words;
}

// Needs at least one word, so the caller must skip lines for which split_words gives none. Each
// branch returns, and in those with a comma want_words runs first, so a wrong count fails before
// the Peer is touched.
void run_command(Peer& peer, const std::vector<std::string>& words) {
    using namespace std::chrono;
    const std::string& command = words[0];
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (command == "start") return peer.start(rest);
    // Dropping the six characters of "start-" leaves "ka" or "kx". The arguments go on as split,
    // with any quotes still in them, as does the assignment of env.
    if (command == "start-ka" || command == "start-kx") return peer.start_manual(command.substr(6), rest);
    if (command == "env") return want_words(peer, words, 2, 2), peer.set_variable(words[1]);
    if (command == "write") return write_file(peer, words, std::ios::trunc);
    if (command == "append") return write_file(peer, words, std::ios::app);
    if (command == "timeout")
        return want_words(peer, words, 2, 2), peer.set_timeout(seconds(number_of(peer, words[1])));
    if (command == "unicode") return peer.set_mode(TextMode::kUnicode);
    if (command == "plain") return peer.set_mode(TextMode::kPlain);
    if (command == "hello") {
        want_words(peer, words, 1, 2);
        return peer.acknowledgement(std::nullopt, words.size() > 1 ? text_of(peer, words[1]) : "O.K.");
    }
    if (command == "refused")
        return want_words(peer, words, 2, 2), peer.acknowledgement(text_of(peer, words[1]), "O.K.");
    if (command == "init") return peer.init_server(rule_of(peer, words, 1));
    if (command == "session") return check_session(peer, words);
    if (command == "on" || command == "once") {
        if (words.size() < 2) peer.fail(command + " TYPE ANSWER");
        return peer.set_rule(type_of(peer, words[1]), rule_of(peer, words, 2), command == "once");
    }
    // Both commands may match a later request; next differs in that the first request not yet
    // taken has to match.
    if (command == "expect" || command == "exactly") return peer.expect(pattern_of(peer, words), false);
    if (command == "next") return peer.expect(pattern_of(peer, words), true);
    if (command == "synchronize") return want_words(peer, words, 1, 1), peer.expect_synchronisation();
    if (command == "norequest") return want_words(peer, words, 2, 2), peer.expect_none(type_of(peer, words[1]));
    if (command == "exit")
        return want_words(peer, words, 2, 2), peer.expect_exit(static_cast<int>(number_of(peer, words[1])));
    if (command == "log") return want_words(peer, words, 2, 2), peer.expect_log(text_of(peer, words[1]), true);
    if (command == "nolog") return want_words(peer, words, 2, 2), peer.expect_log(text_of(peer, words[1]), false);
    if (command == "sync") {
        want_words(peer, words, 2, 2);
        if (words[1] != "on" && words[1] != "off") peer.fail("sync on or sync off");
        return peer.answer_synchronisation(words[1] == "on");
    }
    if (command == "event") return send_event(peer, words);
    if (command == "extevent") return send_with_attributes(peer, words, kExtendedEvent);
    if (command == "unasked") return send_with_attributes(peer, words, kReply);
    if (command == "dll") return send_with_attributes(peer, words, kDllCall);
    if (command == "signal") {
        want_words(peer, words, 4, 4);
        // Goes through number_of, so each of the three numbers may be hexadecimal; the description
        // below repeats the words as the script wrote them.
        const auto value = [&](size_t i) { return static_cast<uint32_t>(number_of(peer, words[i])); };
        return peer.send(encode_signal(static_cast<int>(value(1)), value(2), value(3)),
                         "signal " + words[1] + " " + words[2] + " " + words[3]);
    }
    if (command == "fatal") {
        want_words(peer, words, 3, 3);
        return peer.send(encode_fatal_error(static_cast<uint32_t>(number_of(peer, words[1])),
                                            static_cast<uint32_t>(number_of(peer, words[2]))),
                         "fatal error " + words[1] + " " + words[2]);
    }
    if (command == "raw") return peer.send(bytes_of_hex(peer, words), "raw bytes");
    if (command == "gone") return peer.disconnect();
    peer.fail("no such command: " + command);
}

}  // namespace dspeer
