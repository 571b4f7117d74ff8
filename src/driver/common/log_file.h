#pragma once

#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv::driver {

/// A text file that several processes append to. It may hold row data, so it is closed to other accounts.
/// Each `write` lands in the file as one piece.
class LogFile {
public:
    /// False with errno set.
    bool open(const std::string& path);
    bool is_open() const { return static_cast<bool>(file_); }
    void close() { file_ = {}; }

    /// A log that cannot be written never fails the work that it describes.
    void write(std::string_view text) const;

private:
    platform::Descriptor file_;
};

/// The local date and time as the driver's logs show it: "2010-09-06[14:00:48]".
std::string log_time_text();

}  // namespace tarv::driver
