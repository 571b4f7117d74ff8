// The file of -e: a line for each table that failed, made when the first one fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/common/names.h"
#include "env/streams/stream.h"

namespace tarv {

class ErrorList {
public:
    explicit ErrorList(std::optional<std::string> path) : path_(std::move(path)) {}
    ~ErrorList() { close(); }

    /// "<table><company>".
    void post_error_list_write(std::string_view table, Compnr compnr);
    /// A line as it stands: a table alone, or a note such as "=> Write error 100".
    void post_error_list_write(std::string_view line);
    void close();

private:
    std::optional<std::string> path_;
    StreamPtr file_;
    bool failed_ = false;
};

}  // namespace tarv
