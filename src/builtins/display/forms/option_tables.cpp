/*
 * Builds option rows from two sources and searches them. dtopt_parse reads the fixed columns of
 * the option file into groups and labels, and dtopt_tables does this at the first use and keeps
 * the result behind one process-wide pointer, which dtopt_set can replace. gen_field_line decodes
 * a form's packed data into the same row type, so the searches work on both. A search by key or
 * code takes the first matching row, and null bits mean that no code is barred.
 */
#include "builtins/display/forms/option_tables.h"

#include <algorithm>

#include "env/files/directories.h"
#include "env/streams/stream.h"
#include "env/users/user_record.h"
#include "util/escapes.h"
#include "util/strings.h"
#include "vm/process/stopping.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

// A letter's position is its group number: 'f' gives 3 and the last 'O' gives 27. The zero byte
// holds place 5 for a group without a letter, so the view below needs the explicit length; a plain
// C string would end there.
constexpr char kGroupLetterTable[] = "cmsfC\0SFtTporqbPuvwxZYXWVUQO";
constexpr std::string_view kGroupLetters(kGroupLetterTable, sizeof kGroupLetterTable - 1);
constexpr char kLabelLetter = 'l';
constexpr char kComment = '#';
constexpr size_t kTextColumn = 12;
constexpr size_t kLongestLine = 254;
constexpr unsigned char kMultibyteLead = 0x9B;
constexpr size_t kMultibyteLength = 4;
constexpr size_t kMaxCollected = 1024;
constexpr size_t kMaxKeys = 2047;

/// The ':'-separated fields from column 12: a ':' after an odd number of backslashes belongs to its text.
std::vector<std::string> text_fields(std::string_view line) {
    std::vector<std::string> fields(1);
    size_t backslashes = 0;
    for (size_t i = kTextColumn; i < line.size(); ++i) {
        const char c = line[i];
        // The lead byte and the three after it are taken over whole, so a ':' or a backslash among
        // them neither ends the field nor counts as an escape. The loop's own step accounts for
        // the fourth byte.
        if (static_cast<unsigned char>(c) == kMultibyteLead) {
            fields.back().append(line.substr(i, kMultibyteLength));
            i += kMultibyteLength - 1;
            backslashes = 0;
            continue;
        }
        // An escaped ':' stays in the field together with its backslash: a\:b:c gives a\:b and c.
        // After two backslashes the ':' separates again.
        if (c == ':' && backslashes % 2 == 0) {
            fields.emplace_back();
            continue;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        fields.back() += c;
    }
    // Callers index fields 0 to 3 without a test, so a line that ends early must still give four,
    // the absent ones empty.
    fields.resize(std::max<size_t>(fields.size(), 4));
    return fields;
}

int32_t digits(std::string_view line, size_t from, size_t count) {
    // substr throws when the start lies past the end, so a line too short for the column gives 0
    // instead.
    return from < line.size() ? leading_long(line.substr(from, count)) : 0;
}

int16_t key_of(std::string_view field) {
    // The escape is resolved before the first character is taken. Sign extension makes byte 0xE9
    // the key -23.
    const std::string key = al_unescape(field);
    return key.empty() ? int16_t{0} : static_cast<int16_t>(static_cast<signed char>(key.front()));
}

// Replaces what the group held, so a group whose lines come in several runs keeps the last run.
// Both buffers are cleared because a moved-from container has no promised content and the next
// group collects into them.
void store_group(OptionGroup& group, std::vector<OptionRow>& rows, std::string& keys) {
    if (rows.size() > kMaxGroupRows) rows.resize(kMaxGroupRows);
    group.rows = std::move(rows);
    group.keys = std::move(keys);
    rows.clear();
    keys.clear();
}

// Returned by reference so that callers can replace the pointer itself; null means that the tables
// are yet to be read.
OptionTables*& installed() {
    static OptionTables* tables = nullptr;
    return tables;
}

bool allowed_bit(int32_t code, const OptionBits* bits) {
    // A code outside 0 to 127 is refused before test, which would throw for it.
    return !bits || (code >= 0 && static_cast<size_t>(code) < bits->size() && bits->test(static_cast<size_t>(code)));
}

// The member pointer selects the key or the code to compare. The result points into the given
// rows.
const OptionRow* first_with(const std::vector<OptionRow>& rows, auto member, int32_t value) {
    const auto row = std::ranges::find_if(rows, [&](const OptionRow& each) { return each.*member == value; });
    return row == rows.end() ? nullptr : &*row;
}

}  // namespace

std::optional<size_t> option_group_of(char letter) {
    // Without this test a zero byte would match the placeholder in the letter table and give group
    // 5.
    if (letter == '\0') return std::nullopt;
    const size_t index = kGroupLetters.find(letter);
    return index == std::string_view::npos ? std::nullopt : std::optional<size_t>(index);
}

OptionTables dtopt_parse(std::string_view text) {
    OptionTables tables;
    std::optional<size_t> collecting;
    std::vector<OptionRow> rows;
    std::string keys;
    for (std::string_view line : split(text, '\n')) {
        line = line.substr(0, kLongestLine);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == kComment) continue;
        const std::vector<std::string> fields = text_fields(line);
        // Column 0 holds the letter, 1 to 3 the code, 7 and 8 the first value, 9 and 10 the
        // second. A line with letter f, 12, 45, 10 and Zoom:z from column 12 gives group 3 a row
        // with code 12, values 45 and 10, label Zoom and key 122.
        const int32_t code = digits(line, 1, 3);
        if (line.front() == kLabelLetter) {
            if (code >= 1 && code <= static_cast<int32_t>(kOptionLabels)) tables.labels[code - 1] = fields[0];
            // A label line leaves the group being collected open, so labels may stand between its
            // rows.
            continue;
        }
        const std::optional<size_t> group = option_group_of(line.front());
        if (!group) continue;
        // A group is stored when a line of another group arrives; the last one has no such line
        // and is stored after the loop.
        if (group != collecting) {
            if (collecting) store_group(tables.groups[*collecting], rows, keys);
            collecting = group;
        }
        if (rows.size() >= kMaxCollected) continue;
        OptionRow row{.label = fields[0]};
        // A blank after the letter, or a letter alone, makes a separator: its code and key stay 0
        // and it adds nothing to the group's keys.
        if (line.size() > 1 && line[1] != ' ') {
            row.key = key_of(fields[1]);
            row.code = static_cast<int16_t>(code);
            row.first = static_cast<uint8_t>(digits(line, 7, 2));
            row.second = static_cast<uint8_t>(digits(line, 9, 2));
            row.text2 = fields[2];
            row.text3 = fields[3];
            if (keys.size() < kMaxKeys) keys += static_cast<char>(row.key);
        }
        rows.push_back(std::move(row));
    }
    if (collecting) store_group(tables.groups[*collecting], rows, keys);
    return tables;
}

const OptionTables& dtopt_tables() {
    if (!installed()) {
        const std::string name = "lib/dtopt" + std::string(1, user_record().language);
        StreamPtr stream = al_qrv_path_list(name);
        std::optional<std::string> text = stream ? sread_all(*stream) : std::nullopt;
        // Closed before the error is raised, so the stream is released on that path too.
        if (stream) sclose(stream);
        if (!text) vek_error("Cannot open the options file %s", name.c_str());
        installed() = new OptionTables(dtopt_parse(text.value_or("")));
    }
    return *installed();
}

void dtopt_set(std::optional<OptionTables> tables) {
    // References handed out earlier by dtopt_tables end here and must not be used afterwards.
    delete installed();
    installed() = tables ? new OptionTables(std::move(*tables)) : nullptr;
}

// A record is the code, the first value, one skipped byte, four zero-terminated texts (label, key,
// text2, text3) and the second value. The bytes 5, 1, any, "Zoom", "z", two empty texts and 2 give
// code 5, values 1 and 2, label Zoom and key 122.
std::vector<OptionRow> gen_field_line(std::string_view packed) {
    std::vector<OptionRow> rows;
    size_t at = 0;
    const auto text = [&](std::string& into) {
        const size_t end = packed.find('\0', at);
        if (end == std::string_view::npos) return false;
        into = packed.substr(at, end - at);
        at = end + 1;
        return true;
    };
    while (at + 3 <= packed.size() && rows.size() < kMaxGroupRows) {
        OptionRow row;
        row.code = static_cast<uint8_t>(packed[at]);
        row.first = static_cast<uint8_t>(packed[at + 1]);
        at += 3;
        std::string key;
        // A record cut short ends the decoding: it is dropped, and the complete rows before it are
        // kept.
        if (!text(row.label) || !text(key) || !text(row.text2) || !text(row.text3) || at >= packed.size()) break;
        row.key = key_of(key);
        row.second = static_cast<uint8_t>(packed[at++]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string_view option_label(int32_t number) {
    if (number < 1 || number > static_cast<int32_t>(kOptionLabels)) return {};
    return dtopt_tables().labels[number - 1];
}

int32_t option_code_by_key(const std::vector<OptionRow>& rows, int32_t key, const OptionBits* bits) {
    // Later rows with the same key are not tried, even if their codes are allowed.
    const OptionRow* row = first_with(rows, &OptionRow::key, key);
    if (!row) return -1;
    return allowed_bit(row->code, bits) ? row->code : -2;
}

int32_t option_key_by_code(const std::vector<OptionRow>& rows, int32_t code) {
    const OptionRow* row = first_with(rows, &OptionRow::code, code);
    return row ? row->key : 0;
}

bool option_allowed(const std::vector<OptionRow>& rows, int32_t code, const OptionBits* bits) {
    return first_with(rows, &OptionRow::code, code) && allowed_bit(code, bits);
}

std::string option_keys(const std::vector<OptionRow>& rows, const OptionBits* bits) {
    std::string keys;
    for (const OptionRow& row : rows) {
        // With bits, key 0 and negative keys are left out as well as barred codes. Without bits a
        // row is skipped when both its code and key are 0.
        if (bits && (row.key < 1 || row.key > 127 || !allowed_bit(row.code, bits))) continue;
        if (!bits && row.code == 0 && row.key == 0) continue;
        keys += static_cast<char>(row.key);
    }
    return keys;
}

std::vector<std::string> option_help_lines(const std::vector<OptionRow>& rows, const OptionBits* bits) {
    std::vector<std::string> lines;
    for (const OptionRow& each : rows) {
        // The search cannot fail, since the row itself has the key. Two rows sharing a key give
        // the first one's line twice.
        const OptionRow& row = *first_with(rows, &OptionRow::key, each.key);
        if (bits && !allowed_bit(row.code, bits)) continue;
        lines.push_back(formatted("%-23.23s%-13.13s", row.label.c_str(), row.text2.c_str()));
    }
    return lines;
}

}  // namespace tarv::builtins
