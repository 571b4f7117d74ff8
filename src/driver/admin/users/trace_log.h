#pragma once

#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv::dba {

/// The trace log `dba.log`, which every maintenance run of an installation may append to at once. A write, and the
/// writes nested in it, hold an exclusive lock on the file, so that the lines of two runs never interleave. The file
/// is for its owner alone.
class TraceLog {
public:
    /// The file that DBALOG_NAME names, else dba.log in the current directory, when DBALOG is set; else none.
    static TraceLog open_configured();

    bool is_open() const { return static_cast<bool>(file_); }
    const std::string& path() const { return path_; }

    void write(std::string_view text);

    /// Holds the lock while it lives; nested holds share the outermost one.
    class Hold {
    public:
        explicit Hold(TraceLog& log);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TraceLog& log_;
    };

private:
    platform::Descriptor file_;
    std::string path_;
    int depth_ = 0;
};

}  // namespace tarv::dba
