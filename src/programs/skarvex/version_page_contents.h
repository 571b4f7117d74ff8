#pragma once

// What the version page of a file's properties shows: the file's version block (env/system/version_records.h), read
// in the string table of its translation. A file gets the page only when it declares a translation and carries a
// "KarnetNumber" in that table; any other file gets none, and nothing is reported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "env/system/version_records.h"

namespace tarv::skarvex {

class VersionPageContents {
public:
    /// Nothing when the file cannot be read or its block gives no page. A file of one translation is read in its
    /// table; one of several in `user_language` with the code page of UTF-16.
    static std::optional<VersionPageContents> read(const std::string& file, uint16_t user_language);
    static std::optional<VersionPageContents> of_block(VersionBlock block, uint16_t user_language);

    /// The table's value of `name`, empty when it has none.
    std::string value(std::string_view name) const;

    const std::string& table() const { return table_; }
    const std::string& internal_name() const { return internal_name_; }
    const std::string& file_version() const { return file_version_; }
    const std::string& karnet_number() const { return karnet_number_; }

    /// The names of the table's values but the three that have fields of their own, in the order of the page's
    /// sorted list: without regard to case.
    std::vector<std::string> other_names() const;

private:
    VersionPageContents(VersionBlock block, std::string table) : block_(std::move(block)), table_(std::move(table)) {}

    VersionBlock block_;
    std::string table_;
    std::string internal_name_;
    std::string file_version_;
    std::string karnet_number_;
};

}  // namespace tarv::skarvex
