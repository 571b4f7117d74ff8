#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/client/server_specification.h"

namespace tarv {

/// A line "tables:companies:servers".
struct tabledef_entry {
    std::string tables;
    std::string companies;
    std::vector<ServerAlternatives> slots;

    bool names_table(std::string_view table) const;
    /// kNoCompnr stands for any company.
    bool names_company(Compnr compnr) const;
    bool is_for_all_companies() const { return companies == "*"; }
};

/// A table definition file. Its lines are parsed only as far as lookups need them, for parsing resolves host names.
class tabledef_file {
public:
    /// The file of a host, or of this environment for an empty one. Null, after logging, when it cannot be read.
    static std::unique_ptr<tabledef_file> read(std::string_view host);

    /// A file of one line that gives these servers to every table.
    explicit tabledef_file(std::string_view specification);
    tabledef_file(std::string text, std::string host) : text_(std::move(text)), host_(std::move(host)) {}

    /// The first entry for the table in the company.
    const tabledef_entry* find(std::string_view table, Compnr compnr);
    /// The entries for the table in any company, up to the first that is for all companies.
    std::vector<const tabledef_entry*> tabledef_collect_entries(std::string_view table);

private:
    const tabledef_entry* entry(size_t position);
    void parse_line(std::string_view line);

    std::string text_;
    std::string host_;
    size_t parsed_ = 0;  // of the text
    std::deque<tabledef_entry> entries_;
};

}  // namespace tarv
