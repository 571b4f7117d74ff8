/*
 * Turns the text of a table definition file into entries, line by line and on demand. Lookups walk
 * the entries by position; when they run past those already parsed, the next lines are parsed
 * until one yields an entry or the text ends. The first matching line wins, so the order of lines
 * in the file matters. The position in the text and the entries found so far are kept between
 * calls, so lookups change the object.
 */
#include "db/client/tabledef_file.h"

#include <cerrno>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kCompanyDigits = 3;

/// Takes a leading "{user,user}" off the line; false when that makes it another user's.
bool take_user_list(std::string_view& line) {
    if (!line.starts_with('{')) return true;
    line.remove_prefix(1);
    // Cuts the list off in any case: "{u1,u2}a:*:d" leaves "a:*:d" for the caller.
    return std::ranges::count(split(take_field(line, '}'), ','), user_record().name) > 0;
}

}  // namespace

bool tabledef_entry::names_table(std::string_view table) const {
    return std::ranges::any_of(split(tables, ','), [table](std::string_view name) {
        // A name of exactly the module length covers all tables that begin with it; any other must
        // match in full.
        return name == "*" || name == table || (name.size() == kModuleNameLength && table.starts_with(name));
    });
}

bool tabledef_entry::names_company(Compnr compnr) const {
    const auto matches = [compnr](std::string_view item) {
        // Company 20 must be written "020"; "20" is too short and matches nothing.
        return item == "*" || (item.size() == kCompanyDigits && parse_integer<Compnr>(item) == compnr);
    };
    return compnr == kNoCompnr || companies.empty() || std::ranges::any_of(split(companies, ','), matches);
}

std::unique_ptr<tabledef_file> tabledef_file::read(std::string_view host) {
    const std::string name = "lib/tabledef" + al_version_text();
    const std::string remote_name = std::string(host) + "!${QRV}/" + name;
    const StreamPtr file = host.empty() ? al_qrv_path_list(name) : sopen(remote_name, "rt");
    std::optional<std::string> text = file ? sread_all(*file) : std::nullopt;
    if (!text) {
        log_mesg("tabledef", 0, "%s open error %d", (host.empty() ? name : remote_name).c_str(), errno);
        return nullptr;
    }
    // Must be asked before another file is opened. A name such as "h1!/x" gives the host "h1",
    // also when the search for the local file led there.
    const std::string& opened = sopen_last_name();
    const size_t host_end = opened.find('!');
    return std::make_unique<tabledef_file>(std::move(*text),
                                           host_end == std::string::npos ? "" : opened.substr(0, host_end));
}

tabledef_file::tabledef_file(std::string_view specification) {
    // The text stays empty, so this is the only entry there will ever be.
    entries_.push_back({"*", "*", parse_server_specification(specification, {})});
}

const tabledef_entry* tabledef_file::find(std::string_view table, Compnr compnr) {
    // A line for all tables and companies hides everything below it.
    for (size_t i = 0; const tabledef_entry* const candidate = entry(i); ++i) {
        if (candidate->names_table(table) && candidate->names_company(compnr)) return candidate;
    }
    return nullptr;
}

std::vector<const tabledef_entry*> tabledef_file::tabledef_collect_entries(std::string_view table) {
    std::vector<const tabledef_entry*> found;
    for (size_t i = 0; const tabledef_entry* const candidate = entry(i); ++i) {
        if (!candidate->names_table(table)) continue;
        found.push_back(candidate);
        // Later lines cannot be reached by `find` for this table, whatever the company.
        if (candidate->is_for_all_companies()) break;
    }
    return found;
}

const tabledef_entry* tabledef_file::entry(size_t position) {
    // A loop, since blank lines, comments and lines for other users add no entry.
    while (position >= entries_.size() && parsed_ < text_.size()) {
        std::string_view rest = std::string_view(text_).substr(parsed_);
        const std::string_view line = trim_right(take_field(rest, '\n'));
        // Moved on before the line is parsed, because parse_line may set the position to the end
        // to give up the rest; afterwards this would undo that.
        parsed_ = text_.size() - rest.size();
        parse_line(line);
    }
    return position < entries_.size() ? &entries_[position] : nullptr;
}

void tabledef_file::parse_line(std::string_view line) {
    if (line.empty() || line.starts_with('#') || !take_user_list(line)) return;
    // Further colons belong to the servers: "a:*:d:x" gives "d:x". Lines of other users have been
    // skipped by now, so a malformed one among them does not end the file.
    if (std::ranges::count(line, ':') < 2) {
        log_mesg("tabledef", kLogWarning, "'%s' is not tables:companies:servers; the rest of the file is ignored",
                 std::string(line).c_str());
        parsed_ = text_.size();
        return;
    }
    std::string tables(take_field(line, ':'));
    std::string companies(take_field(line, ':'));
    entries_.push_back({std::move(tables), std::move(companies), parse_server_specification(line, host_)});
}

}  // namespace tarv
