/*
 * Turns a line-by-line text description into the bytes of a form, a menu or a sectioned dump.
 * formgen_write() splits each line into words and stores what it says in one Description;
 * assemble() lays out the bytes after the last line, so a count may stand before or after the
 * things it counts. Lengths and counts are computed unless a line gives them, which allows a
 * header that disagrees with its contents. A line for a single value replaces an earlier one,
 * while items, sections and texts pile up in order. The first faulty line ends the work with its
 * number and a message.
 */
#include "display/formgen/formgen.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tarv::test {
namespace {

// Keeps "5" apart from 5: a quoted word is text, and number() refuses it whatever it holds.
struct Word {
    std::string text;
    bool quoted = false;
};

// Null for an unclosed quote or a bad escape. A '#' or a quote counts only where a word begins, so
// a#b is one word; a closing quote ends its word even without a blank behind it.
std::optional<std::vector<Word>> split_words(std::string_view line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
        } else if (line[i] == '#') {
            break;
        } else if (line[i] == '"') {
            Word word{{}, true};
            for (++i;; ++i) {
                if (i >= line.size()) return std::nullopt;
                if (line[i] == '"') break;
                if (line[i] != '\\') {
                    word.text += line[i];
                    continue;
                }
                if (++i >= line.size()) return std::nullopt;
                switch (line[i]) {
                    case 'n': word.text += '\n'; break;
                    case 't': word.text += '\t'; break;
                    case '0': word.text += '\0'; break;
                    case 'x': {
                        unsigned value = 0;
                        // Exactly two hex digits are taken: 41 gives A, while 4g fails because
                        // from_chars stops short of the end. The i += 2 below covers the digits,
                        // and the loop's own ++i goes on from there.
                        if (i + 2 >= line.size() ||
                            std::from_chars(line.data() + i + 1, line.data() + i + 3, value, 16).ptr !=
                                line.data() + i + 3)
                            return std::nullopt;
                        word.text += static_cast<char>(value);
                        i += 2;
                        break;
                    }
                    default: word.text += line[i];
                }
            }
            ++i;
            words.push_back(std::move(word));
        } else {
            const size_t end = line.find_first_of(" \t\r", i);
            words.push_back({std::string(line.substr(i, end - i)), false});
            i = end == std::string_view::npos ? line.size() : end;
        }
    }
    return words;
}

// Takes decimal, hex with 0x and octal with a leading 0, each with an optional minus: 010 is 8,
// -0x10 is -16, and 08 is refused because 8 is no octal digit. An empty or overflowing number
// gives null.
std::optional<int64_t> number(const Word& word) {
    if (word.quoted) return std::nullopt;
    std::string_view text = word.text;
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text.starts_with('0')) {
        base = 8;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return negative ? -value : value;
}

// High byte first. Only the low 16 bits are kept, without a report: -1 gives FF FF and 65537 gives
// 00 01.
void put16(std::string& out, int64_t value) {
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

void put32(std::string& out, int64_t value) {
    put16(out, (value >> 16) & 0xffff);
    put16(out, value & 0xffff);
}

/// The values of a record: "text" (with its NUL), byte N, short N, long N, raw "bytes", zeros N.
std::optional<std::string> record_of(const std::vector<Word>& words, size_t from, std::string& fault) {
    // If from lies behind the last word, the record is empty. A quoted text stands alone; any
    // other value is a name and the word after it, such as short 258 for the bytes 01 02.
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        const Word& word = words[i];
        if (word.quoted) {
            out += word.text;
            out += '\0';
            continue;
        }
        if (i + 1 >= words.size()) {
            fault = "'" + word.text + "' without its value";
            return std::nullopt;
        }
        const Word& value = words[++i];
        if (word.text == "raw" && value.quoted) {
            out += value.text;
            continue;
        }
        const std::optional<int64_t> n = number(value);
        if (!n) {
            fault = "'" + value.text + "' is not a number";
            return std::nullopt;
        }
        if (word.text == "byte") {
            out += static_cast<char>(*n & 0xff);
        } else if (word.text == "short") {
            put16(out, *n);
        } else if (word.text == "long") {
            put32(out, *n);
        } else if (word.text == "zeros" && *n >= 0 && *n <= 1 << 20) {
            // The limit of 1 << 20 keeps a mistyped count from asking for a huge record; a count
            // out of range falls through to the message below.
            out.append(static_cast<size_t>(*n), '\0');
        } else {
            fault = "unknown value '" + word.text + "'";
            return std::nullopt;
        }
    }
    return out;
}

// A negative length stands for the size of the record. Kind 0 is a field and is counted in the
// header; other kinds, such as the 'x' of a choice, are not.
struct Item {
    int64_t row, column, length, width, kind;
    std::string record;
};

struct Section {
    std::string tag;
    int64_t a = 0, b = 0;
    std::optional<int64_t> size;
    std::string bytes;
    bool generated = false;  // form, flds and doma are made from the other lines
};

// An empty optional means that the value is computed or defaulted, so an explicit 0 is kept as 0.
// The blocks of bytes are already encoded when they are stored here.
struct Description {
    std::optional<std::string> kind;  // "0", "2", "3", "4" or "menu"
    std::optional<int64_t> special, rows, columns, field_count;
    std::optional<int64_t> description_length, data_length, definition_length, extra_length;
    int64_t positions[10][2] = {};
    std::string description, data, definitions, extra, screen, items_bytes;
    std::vector<Item> items;
    std::vector<std::string> fields;
    std::vector<std::string> domains;
    std::vector<std::string> menu_texts;
    std::string menu_records, form_head = std::string(62, '\0'), tail;
    std::optional<int64_t> entry_size, section_count, cut;
    int64_t dump_word = 0;
    std::vector<Section> sections;
    bool screen_end = true;
    bool menu_end = true;
};

// The leading 0 makes these numbers octal: 014003 is 0x1803 and goes out as the bytes 18 03.
int64_t default_special(const std::string& kind) {
    if (kind == "0") return 014003;
    if (kind == "2") return 014003;
    if (kind == "3") return 015001;
    if (kind == "4") return 016001;
    return 044003;
}

// Writes eight shorts and ten position pairs, 16 + 40 = 56 bytes, and then the description itself.
// Rows and columns go out less one, so the default of 24 by 80 is stored as 23 and 79.
std::string header_of(const Description& d, int64_t special) {
    std::string out;
    put16(out, special);
    put16(out, d.rows.value_or(24) - 1);
    put16(out, d.columns.value_or(80) - 1);
    put16(out, d.description_length.value_or(static_cast<int64_t>(d.description.size())));
    put16(out, d.extra_length.value_or(static_cast<int64_t>(d.extra.size())));
    put16(out, d.data_length.value_or(static_cast<int64_t>(d.data.size())));
    put16(out, d.definition_length.value_or(static_cast<int64_t>(d.definitions.size())));
    int64_t fields = 0;
    for (const Item& item : d.items) fields += item.kind == 0;
    put16(out, d.field_count.value_or(fields));
    for (const auto& position : d.positions) {
        put16(out, position[0]);
        put16(out, position[1]);
    }
    out += d.description;
    return out;
}

// Each item has a head of 8 bytes, three shorts and two single bytes, before its record. Width and
// kind keep only their low byte.
std::string items_of(const Description& d) {
    std::string out;
    for (const Item& item : d.items) {
        put16(out, item.row);
        put16(out, item.column);
        put16(out, item.length >= 0 ? item.length : static_cast<int64_t>(item.record.size()));
        out += static_cast<char>(item.width);
        out += static_cast<char>(item.kind);
        out += item.record;
    }
    return out;
}

// Changes d: for kinds 3 and 4 it adds the default sections and fills the generated ones, so a
// second call with the same d would add the fields and domains once more.
std::string assemble(Description& d) {
    const std::string kind = d.kind.value_or("2");
    const int64_t special = d.special.value_or(default_special(kind));
    std::string out;
    if (kind == "menu") {
        out = header_of(d, special);
        out += d.screen;
        for (const std::string& text : d.menu_texts) {
            // Three zero bytes and a length byte precede each text, and four zero bytes end the
            // list. The length has one byte, so it holds for texts of up to 255 bytes.
            out += std::string(3, '\0');
            out += static_cast<char>(text.size());
            out += text;
        }
        if (d.menu_end) out += std::string(4, '\0');
        out += d.menu_records;
        out += items_of(d);
    } else if (kind == "0" || kind == "2") {
        out = header_of(d, special);
        if (kind == "2") {
            out += d.data + d.definitions;
        } else {
            out += d.data + d.definitions + d.extra;
        }
        out += d.screen;
        if (d.screen_end) out += std::string(4, '\0');
        out += items_of(d);
    } else {
        // Without any section line the dump gets these three. A single such line turns this off,
        // and the dump then has just the sections that were named.
        if (d.sections.empty())
            for (const char* tag : {"form", "flds", "doma"}) d.sections.push_back({tag, 0, 0, {}, {}, true});
        for (Section& section : d.sections) {
            if (!section.generated) continue;
            if (section.tag == "form") section.bytes = d.form_head + d.description;
            if (section.tag == "flds") {
                // The count replaces any a from the section line. Each field follows its own
                // length, a short.
                section.a = static_cast<int64_t>(d.fields.size());
                for (const std::string& field : d.fields) {
                    put16(section.bytes, static_cast<int64_t>(field.size()));
                    section.bytes += field;
                }
            }
            if (section.tag == "doma") {
                // Here a tells whether there are domains, 1 or 0, and not how many.
                section.a = d.domains.empty() ? 0 : 1;
                for (const std::string& domain : d.domains) {
                    put16(section.bytes, static_cast<int64_t>(domain.size()));
                    section.bytes += domain;
                }
            }
        }
        // Runs after the loop so that a fields line wins over the computed count, also in a flds
        // section with bytes of its own.
        if (d.field_count)
            for (Section& section : d.sections)
                if (section.tag == "flds") section.a = *d.field_count;
        const int64_t entry_size = d.entry_size.value_or(12);
        put16(out, special);
        put16(out, d.section_count.value_or(static_cast<int64_t>(d.sections.size())));
        put16(out, entry_size);
        put16(out, d.dump_word);
        for (const Section& section : d.sections) {
            std::string entry = section.tag.substr(0, 4);
            entry.resize(4, ' ');
            put16(entry, section.a);
            put16(entry, section.b);
            put32(entry, section.size.value_or(static_cast<int64_t>(section.bytes.size())));
            // The entry is brought to at least 12 bytes, its full content, and then cut to
            // entry_size: 16 adds four zero bytes, 8 loses the size, and 0 or less writes no entry
            // at all.
            entry.resize(static_cast<size_t>(std::max<int64_t>(entry_size, 12)), '\0');
            out += entry.substr(0, static_cast<size_t>(std::max<int64_t>(entry_size, 0)));
        }
        for (const Section& section : d.sections) out += section.bytes;
    }
    out += d.tail;
    // Comes last, so the cut counts the appended bytes too. A cut that is negative or past the end
    // changes nothing.
    if (d.cut && *d.cut >= 0 && static_cast<size_t>(*d.cut) < out.size()) out.resize(static_cast<size_t>(*d.cut));
    return out;
}

}  // namespace

std::variant<std::string, FormgenError> formgen_write(std::string_view text) {
    Description d;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        // The last line may lack its line end; both min calls keep the positions inside the text,
        // as remove_prefix must not go past it.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::optional<std::vector<Word>> words = split_words(line);
        if (!words) return FormgenError{line_number, "unclosed or bad text"};
        if (words->empty()) continue;
        const std::string& command = (*words)[0].text;
        std::string fault;
        // Wants exactly count values and leaves its message in fault, which the caller returns
        // with the line number. It refers to the words of this line, so it is made anew for each
        // one.
        auto need = [&](size_t count) -> std::optional<std::vector<int64_t>> {
            if (words->size() != count + 1) {
                fault = "'" + command + "' takes " + std::to_string(count) + " values";
                return std::nullopt;
            }
            std::vector<int64_t> values;
            for (size_t i = 1; i <= count; ++i) {
                const std::optional<int64_t> n = number((*words)[i]);
                if (!n) {
                    fault = "'" + (*words)[i].text + "' is not a number";
                    return std::nullopt;
                }
                values.push_back(*n);
            }
            return values;
        };
        auto record = [&](size_t from) { return record_of(*words, from, fault); };
        std::map<std::string, std::optional<int64_t>*> numbers = {
            {"special", &d.special},
            {"rows", &d.rows},
            {"columns", &d.columns},
            {"fields", &d.field_count},
            {"description-length", &d.description_length},
            {"data-length", &d.data_length},
            {"definition-length", &d.definition_length},
            {"extra-length", &d.extra_length},
            {"entry-size", &d.entry_size},
            {"section-count", &d.section_count},
            {"cut", &d.cut},
        };
        std::map<std::string, std::string*> blocks = {
            {"description", &d.description},
            {"data", &d.data},
            {"definitions", &d.definitions},
            {"extra", &d.extra},
            {"records", &d.menu_records},
            {"head", &d.form_head},
            {"append", &d.tail},
        };
        if (command == "kind") {
            if (words->size() != 2) return FormgenError{line_number, "'kind' takes 0, 2, 3, 4 or menu"};
            const std::string& kind = (*words)[1].text;
            if (kind != "0" && kind != "2" && kind != "3" && kind != "4" && kind != "menu")
                return FormgenError{line_number, "unknown kind '" + kind + "'"};
            d.kind = kind;
        } else if (const auto found = numbers.find(command); found != numbers.end()) {
            const auto values = need(1);
            if (!values) return FormgenError{line_number, fault};
            *found->second = (*values)[0];
        } else if (command == "dump-word") {
            const auto values = need(1);
            if (!values) return FormgenError{line_number, fault};
            d.dump_word = (*values)[0];
        } else if (command == "position") {
            const auto values = need(3);
            if (!values) return FormgenError{line_number, fault};
            if ((*values)[0] < 0 || (*values)[0] > 9) return FormgenError{line_number, "variants are 0 to 9"};
            d.positions[(*values)[0]][0] = (*values)[1];
            d.positions[(*values)[0]][1] = (*values)[2];
        } else if (const auto block = blocks.find(command); block != blocks.end()) {
            const auto bytes = record(1);
            if (!bytes) return FormgenError{line_number, fault};
            *block->second = *bytes;
        } else if (command == "screen") {
            if (words->size() != 5 || !(*words)[4].quoted)
                return FormgenError{line_number, "'screen' takes column, row, attribute and a text"};
            // Column, row, attribute and the text's length take one byte each, and the text
            // follows without a NUL. Each screen line is added behind the earlier ones.
            for (size_t i = 1; i <= 3; ++i) {
                const std::optional<int64_t> n = number((*words)[i]);
                if (!n) return FormgenError{line_number, "'" + (*words)[i].text + "' is not a number"};
                d.screen += static_cast<char>(*n);
            }
            d.screen += static_cast<char>((*words)[4].text.size());
            d.screen += (*words)[4].text;
        } else if (command == "no-screen-end") {
            d.screen_end = false;
        } else if (command == "no-menu-end") {
            d.menu_end = false;
        } else if (command == "field" || command == "choice") {
            if (words->size() < 4) return FormgenError{line_number, "'" + command + "' takes row, column, width"};
            std::vector<int64_t> values;
            for (size_t i = 1; i <= 3; ++i) {
                const std::optional<int64_t> n = number((*words)[i]);
                if (!n) return FormgenError{line_number, "'" + (*words)[i].text + "' is not a number"};
                values.push_back(*n);
            }
            const auto bytes = record(4);
            if (!bytes) return FormgenError{line_number, fault};
            // The -1 lets items_of() take the length from the record.
            d.items.push_back({values[0], values[1], -1, values[2], command == "field" ? 0 : 'x', *bytes});
        } else if (command == "item") {
            if (words->size() < 6) return FormgenError{line_number, "'item' takes row, column, length, width, kind"};
            std::vector<int64_t> values;
            for (size_t i = 1; i <= 5; ++i) {
                const Word& word = (*words)[i];
                std::optional<int64_t> n = number(word);
                // The kind may be a single character: x gives 120. A digit is read as a number
                // first, so 0 stays 0, while a quoted "0" gives 48.
                if (!n && i == 5 && word.text.size() == 1) n = static_cast<unsigned char>(word.text[0]);
                if (!n) return FormgenError{line_number, "'" + word.text + "' is not a number"};
                values.push_back(*n);
            }
            const auto bytes = record(6);
            if (!bytes) return FormgenError{line_number, fault};
            d.items.push_back({values[0], values[1], values[2], values[3], values[4], *bytes});
        } else if (command == "dump-field" || command == "domain") {
            const auto bytes = record(1);
            if (!bytes) return FormgenError{line_number, fault};
            (command == "domain" ? d.domains : d.fields).push_back(*bytes);
        } else if (command == "menu-item") {
            if (words->size() != 2 || !(*words)[1].quoted) return FormgenError{line_number, "'menu-item' takes a text"};
            d.menu_texts.push_back((*words)[1].text);
        } else if (command == "section") {
            if (words->size() < 2) return FormgenError{line_number, "'section' takes a tag"};
            Section section{(*words)[1].text, 0, 0, {}, {}, false};
            size_t i = 2;
            for (; i + 1 < words->size(); i += 2) {
                // The pairs end at the first other word, and the rest is the record. emplace()
                // below makes the size present, so a size of 0 is kept as given.
                const std::string& key = (*words)[i].text;
                if (key != "a" && key != "b" && key != "size") break;
                const std::optional<int64_t> n = number((*words)[i + 1]);
                if (!n) return FormgenError{line_number, "'" + (*words)[i + 1].text + "' is not a number"};
                (key == "a" ? section.a : key == "b" ? section.b : section.size.emplace()) = *n;
            }
            // With no word left, a known tag has its bytes made by assemble(). A known tag with a
            // record keeps what the line gives, and an unknown tag without one stays empty.
            if (i == words->size() && (section.tag == "form" || section.tag == "flds" || section.tag == "doma")) {
                section.generated = true;
            } else {
                const auto bytes = record(i);
                if (!bytes) return FormgenError{line_number, fault};
                section.bytes = *bytes;
            }
            d.sections.push_back(std::move(section));
        } else {
            return FormgenError{line_number, "unknown command '" + command + "'"};
        }
    }
    // An empty text gets this far too and gives a form of kind 2: 56 bytes of header and 4 for the
    // end of the screen.
    return assemble(d);
}

}  // namespace tarv::test
