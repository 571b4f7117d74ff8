// The work of qdmpost: the table sections of a dump, or the ASCII files of a directory, each loaded into its table.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "programs/qdmpost/error_list.h"
#include "programs/qdmpost/options.h"
#include "programs/qdmpost/table_load.h"
#include "table_tools/dump_file.h"

namespace tarv {

class PostRun {
public:
    explicit PostRun(const PostOptions& options);

    /// Logs on (unless listing), loads and logs off. The exit status: the last failing table's.
    int post_main();

private:
    int post_dump();
    int post_ascii_files();
    int post_ascii_table(const std::string& file, std::string_view table, Compnr compnr);
    int post_read_dump_header(DumpFile& dump, InputFormat& format);
    int post_check_dd(DumpFile& dump, std::string_view table, std::string& line, bool& created,
                      std::string& created_path);
    bool selected(std::string_view table, Compnr compnr) const;
    bool skip_logical(std::string_view table, Compnr compnr, int& status);
    int skip_rows(DumpFile& dump, std::string& line);
    int old_release_header(DumpFile& dump, InputFormat& format);

    const PostOptions& options_;
    ErrorList errors_;
    int32_t trans_id_ = 0;
};

}  // namespace tarv
