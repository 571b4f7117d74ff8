/*
 * Builds the `update statistics` statements for a table and runs them in order on the current
 * connection, stopping at the first failure. A file named after the table decides alone when it is
 * found; otherwise the statements come from the table's indexes. Building the texts touches no
 * database. The transaction belongs to the caller, which in the table actions is the group's.
 */
#include "driver/informix/statistics.h"

#include <algorithm>
#include <cctype>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/informix/connections.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/streams/stream.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// Whether a list of companies such as "*" or "5,12" holds the company.
bool lists_company(std::string_view list, int compnr) {
    // "*" counts only as the whole list, so "5,*" names just company 5. Blanks around an item are
    // allowed. Items that are not one to three digits are skipped, which also keeps std::stoi
    // within range.
    if (trim(list) == "*") return true;
    for (std::string_view item : split(list, ',')) {
        item = trim(item);
        if (item.empty() || item.size() > 3 ||
            !std::ranges::all_of(item, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        if (std::stoi(std::string(item)) == compnr) return true;
    }
    return false;
}

std::string with_table(std::string_view statement, std::string_view table) {
    std::string text;
    for (size_t i = 0; i < statement.size(); ++i) {
        // The inserted name is not scanned again, and there is no escape: "%%t" gives "%" followed
        // by the table's name.
        if (statement[i] == '%' && i + 1 < statement.size() && statement[i + 1] == 't') {
            text += table;
            ++i;
        } else {
            text += statement[i];
        }
    }
    return text;
}

}  // namespace

std::vector<StatisticsStatement> inf_statistics_from_file(std::string_view file, int compnr, std::string_view table) {
    std::vector<StatisticsStatement> statements;
    int number = 0;
    for (std::string_view line : split_lines(file)) {
        // Skipped lines count too, so the number matches the line in the file when a failure is
        // logged.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // An empty list applies to every company: ":update statistics for table %t" is always
        // taken, while "5,12:" in front limits it to those two. Only the first colon separates, so
        // the statement may contain others.
        if (colon > 0 && !lists_company(line.substr(0, colon), compnr)) continue;
        statements.push_back({number, with_table(line.substr(colon + 1), table)});
    }
    return statements;
}

std::vector<std::string> inf_automatic_statistics(const dbs_dd& dd) {
    const char* table = dd.phys_name.c_str();
    std::vector<std::string> statements = {
        formatted("update statistics for table %s", table),
        formatted("update statistics medium for table %s distributions only", table)};
    std::vector<const dbs_column*> handled;
    for (const dbs_index& index : dd.indexes) {
        // Columns are compared by pointer, so indexes led by the same column object share one
        // statement. Indexes (a,b), (a) and (c) give "high" for a and for c, and the loop below
        // then adds one statement for each of the three.
        if (index.parts.empty() || std::ranges::find(handled, index.parts.front()) != handled.end()) continue;
        handled.push_back(index.parts.front());
        statements.push_back(
            formatted("update statistics high for table %s(%s)", table, index.parts.front()->db_name.c_str()));
    }
    for (const dbs_index& index : dd.indexes) {
        std::vector<std::string_view> columns;
        for (const dbs_column* part : index.parts) columns.push_back(part->db_name.view());
        statements.push_back(formatted("update statistics for table %s(%s)", table, join(columns, ",").c_str()));
    }
    return statements;
}

int inf_update_statistics(const dbs_dd& dd) {
    const std::string relative = "lib/informix/statistics/" + std::string(dd.name.view());
    if (const StreamPtr file = al_qrv_path_list(relative)) {
        dbs_log_trace("UPDATE STATISTICS from file : %s/%s\n", al_get_qrv().c_str(), relative.c_str());
        const std::optional<std::string> text = sread_all(*file);
        // A file that is found but cannot be read is an error; the automatic statements do not
        // step in.
        if (!text) return dbs_fail(E_QDM_SECURITY);
        const std::vector<StatisticsStatement> statements =
            inf_statistics_from_file(*text, dd.phys_compnr, dd.phys_name);
        for (const StatisticsStatement& statement : statements) {
            if (inf_execute_immediate(statement.text) == 0) continue;
            const std::string failure =
                formatted("update statistics from file failed ('%s' line #%d')", dd.name.c_str(), statement.line);
            log_mesg("UPDATE_STATISTICS", 0, "%s", failure.c_str());
            dbs_log_trace("%s", failure.c_str());
            return -1;
        }
        // The automatic statements are not run for a file without lines for the company either.
        // update_statistics in the table actions treats this 1 as success.
        return statements.empty() ? 1 : 0;
    }
    dbs_log_trace("Automatic UPDATE STATISTIC level 2 '%s'\n", dd.phys_name.c_str());
    for (const std::string& statement : inf_automatic_statistics(dd)) {
        // Statements that ran before the failure are left to the caller's transaction to undo.
        if (inf_execute_immediate(statement) == 0) continue;
        log_mesg("UPDATE_STATISTICS", 0, "Automatic update statistics failed on '%s'.", dd.phys_name.c_str());
        return -1;
    }
    return 0;
}

}  // namespace tarv::driver
