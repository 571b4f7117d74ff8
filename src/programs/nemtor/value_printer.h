#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "db/dictionary/table.h"
#include "db/query/binder.h"

namespace tarv {

/// Writes fetched values, each followed by a blank: compactly, or in fixed widths when NQP_FORMAT is set.
class ValuePrinter {
public:
    /// Without a file it writes to standard error. With a directory, each BLOB is saved there in a file of its own.
    /// BLOBs are read in the transaction `trans_id`.
    ValuePrinter(std::FILE* file, std::string blob_directory, int32_t trans_id);

    /// `column` is the one that the variable is named after, if any.
    void qpc_put_extvar(const qpd_column* column, const SqlOutput& value);
    void write(const std::string& text) const;

private:
    std::string qpc_put_value(const qpd_column* column, const SqlOutput& value);
    std::string qpc_put_formatted(const qpd_column& column, ConstRow value);
    std::string qpc_put_blob(std::string_view locator);

    std::FILE* file_;
    std::string blob_directory_;
    int32_t trans_id_;
    bool fixed_widths_;
    int blob_counter_ = 0;
};

}  // namespace tarv
