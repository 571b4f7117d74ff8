/*
 * Looks up, in the text of a configuration file, which columns of a table are kept as bytes. Both
 * lookups cut the text into lines, parse each one and pass over those that do not have the
 * expected form, without a report. The text is passed in, so reading the file is a separate step
 * and a caller can use one copy for many lookups.
 */
#include "driver/msql/binary_columns.h"

#include "env/files/directories.h"
#include "env/streams/stream.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// The fields are views into the text being parsed, which must outlive them.
struct Line {
    std::string_view table;
    std::string_view company;  // "*" for all
    std::string_view columns;
};

/// Nothing for a line without a separator after the name or without the colon.
std::optional<Line> parse(std::string_view line) {
    size_t name_end = 0;
    while (name_end < line.size() && (is_letter(line[name_end]) || is_digit(line[name_end]) || line[name_end] == '_'))
        ++name_end;
    const size_t colon = line.find(':', name_end);
    if (name_end == 0 || name_end == line.size() || colon == std::string_view::npos) return std::nullopt;
    const size_t company = name_end + 1;
    // Refuses a colon directly after the name. For "tab:a" the name ends at 3, where the colon
    // also is, so the company would start at 4, past the colon. In "tab *:a" it starts at 4 and
    // the colon is at 5, which leaves "*".
    if (company > colon) return std::nullopt;
    return Line{line.substr(0, name_end), line.substr(company, colon - company), line.substr(colon + 1)};
}

bool fits(std::string_view company, int compnr) {
    if (company == "*") return true;
    // At most six digits keep std::stoi within the range of int. The comparison is by number, so
    // "007" fits company 7.
    if (company.empty() || company.size() > 6) return false;
    for (const char c : company) {
        if (!is_digit(c)) return false;
    }
    return std::stoi(std::string(company)) == compnr;
}

std::vector<std::string> columns_of(std::string_view list) {
    std::vector<std::string> columns;
    for (const std::string_view column : split(list, ',')) {
        if (!column.empty()) columns.emplace_back(column);
    }
    return columns;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split(text, '\n')) {
        // Lines may end in CR LF; a CR left in place would become part of the last column's name.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::vector<std::string> msql_binary_columns(std::string_view text, std::string_view table, int compnr) {
    for (const std::string_view line : lines_of(text)) {
        const std::optional<Line> parsed = parse(line);
        // The first match wins even if it lists no columns, so a line for one company has an
        // effect only when it stands before the "*" line of the same table.
        if (parsed && parsed->table == table && fits(parsed->company, compnr)) return columns_of(parsed->columns);
    }
    return {};
}

std::string msql_binary_columns_of_all_companies(std::string_view text) {
    std::string entries;
    for (const std::string_view line : lines_of(text)) {
        const std::optional<Line> parsed = parse(line);
        if (!parsed || parsed->company != "*") continue;
        for (const std::string& column : columns_of(parsed->columns)) {
            entries.append(" ").append(parsed->table).append(".").append(column);
        }
    }
    return entries;
}

std::string msql_binary_columns_file() {
    const StreamPtr file = al_qrv_path_list("lib/msql/msql_binarycolumns");
    return file ? sread_all(*file).value_or("") : std::string();
}

}  // namespace tarv::driver
