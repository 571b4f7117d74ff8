// The load of one table section of a dump, or of one ASCII file, into one table and company.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/client/client.h"
#include "programs/qdmpost/error_list.h"
#include "programs/qdmpost/options.h"
#include "table_tools/dump_fields.h"
#include "table_tools/dump_file.h"

namespace tarv {

/// The exit codes of a table.
enum PostResult : int {
    kPostLoaded = 0,
    kPostBadCompanies = 1,
    kPostNoInput = 2,  // a file that cannot be opened, a wrong header, BLOBs without their option
    kPostUnknownRelease = 3,
    kPostNotLocked = 4,
    kPostNoPackage = 5,
    kPostExists = 6,  // or a dictionary that does not match the dump's
    kPostNoDictionary = 7,
    kPostNoMemory = 8,
    kPostNoColumns = 9,
    kPostNotPrepared = 10,
    kPostNotLoaded = 11,
    kPostSkipped = 12,  // a logical table, or a fixed record of the wrong length
    kPostMapped = 214,  // a mapped table, left alone
};

/// Where the records of a section come from: the dump, or a spool of it.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual int next_line(std::string& line, size_t longest) = 0;
    virtual int next_block(std::string& bytes, size_t length) = 0;
};

/// The dump's form, as its header gave it.
struct InputFormat {
    RowLayout layout;
    bool blob_option = false;
    bool old_release = false;  // no timestamp: the field rules of the releases before
};

class TableLoad {
public:
    TableLoad(const PostOptions& options, ErrorList& errors, int32_t trans_id);

    /// Loads the section whose rows follow; `line` is left at the line after them (a section line), or empty at the
    /// end of the input.
    int post_table(Compnr compnr, std::string_view table_name, RecordSource& input, const InputFormat& format,
                   std::string& line, int& input_end);

private:
    int post_prepare_table(const qpd_table& table, Compnr compnr, Row row);
    int post_load_rows(const qpd_table& table, ColumnList columns, Compnr compnr, Row row, RecordSource& input,
                       std::string& line, int& input_end);
    /// Makes the indexes that an existing table lacks, as a fast load that was stopped before its end leaves it, so
    /// that rows loaded into it again meet the ones there already.
    int complete_indexes(const qpd_table& table, Compnr compnr);
    int read_cdf_header(RecordSource& input, ColumnList columns, std::string& line);
    int read_record(RecordSource& input, std::string& line, size_t width);
    /// Why a record could not be read, and in which column.
    struct RecordFault {
        enum Kind { kField, kMultiLanguage, kExtraFields } kind = kField;
        std::string column;
        std::string detail;
    };
    bool parse_record(const qpd_table& table, ColumnList columns, std::string& line, Row row, RecordFault& fault);
    /// Whether the insert passes over duplicates itself, unseen.
    bool passes_duplicates(const qpd_table& table) const;
    std::optional<int32_t> count_rows(Compnr compnr);
    int insert_row(const qpd_table& table, Compnr compnr, Row row);
    int insert_failed(const qpd_table& table, Compnr compnr, Row row, int32_t error);
    int read_blobs(const qpd_table& table, ColumnList columns, Compnr compnr, Row row, RecordSource& input, bool keep);
    int commit_and_relock(const qpd_table& table, Compnr compnr);
    int finish_load(const qpd_table& table, Compnr compnr, int result);
    int spool_section(const qpd_table& table, Compnr compnr, ColumnList columns, RecordSource& input, std::string& line,
                      int& input_end, class Spool& spool);
    [[gnu::format(printf, 5, 6)]] int fail(const qpd_table& table, Compnr compnr, int result, const char* format, ...);
    void restart_screen_line(const qpd_table& table, Compnr compnr);

    const PostOptions& options_;
    ErrorList& errors_;
    int32_t trans_id_;
    InputFormat format_;
    dbc_table_handle* cursor_ = nullptr;
    bool fast_ = false;
    std::vector<CdfEntry> cdf_;
    std::vector<const qpd_domain*> cdf_domains_;  // of each entry; none where the dictionary lacks it
    int32_t records_ = 0;
    int32_t duplicates_ = 0;
    int32_t replaced_ = 0;
    int32_t failed_replacements_ = 0;
    int32_t domain_errors_ = 0;
    int32_t corrupt_ = 0;
    int32_t missing_indexes_ = 0;
    int32_t inserted_ = 0;
    std::vector<char> kept_row_;
};

}  // namespace tarv
