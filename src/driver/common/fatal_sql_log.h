#pragma once

#include <string>
#include <string_view>

#include "driver/common/log_file.h"

namespace tarv::driver {

/// The file to which a layer appends each statement that failed fatally: the one that an environment variable names,
/// or else `log/NAME` under the environment's root. The records go into the pending message's file name line.
class FatalSqlLog {
public:
    FatalSqlLog(const char* variable, const char* default_name) : variable_(variable), default_name_(default_name) {}

    /// Appends the record and names the file in the pending message; a file that cannot be opened is reported there.
    void write(std::string_view sql);

    /// The file's path, once it has been chosen.
    const std::string& name() const { return name_; }

private:
    bool open();

    const char* variable_;
    const char* default_name_;
    bool chosen_ = false;
    std::string name_;
    LogFile file_;
};

}  // namespace tarv::driver
