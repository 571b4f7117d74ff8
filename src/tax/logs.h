#pragma once

// The bridge's text logs in its log directory: framed entries of six lines about the process and each back end, and
// a line for each message in and out. Every line is on the file at once; a log that cannot be opened drops what is
// meant for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv::tax {

/// The local time as 21-03-05[09:07:02].
std::string log_time_stamp();

/// A log file opened for appending, made for the owner and the group.
class LogFile {
public:
    void open(const std::string& path);
    void close() { file_.reset(); }
    bool is_open() const { return file_.has_value(); }
    void write(std::string_view text);

private:
    std::optional<platform::Descriptor> file_;
};

/// The texts that open and close each framed entry of a log.
struct Frame {
    std::string_view opening, closing;
};

inline constexpr Frame kBridgeFrame{"******** START of Log message ********", "********  END of Log message  ********"};
inline constexpr Frame kTaxwareFrame{"Avp Log Start *****************************",
                                     "Avp Log End   *****************************"};
inline constexpr Frame kVertexFrame{"Vertex Log Start *****************************",
                                    "Vertex Log End   *****************************"};

/// Six lines under one time stamp: the user, the opening, the process, the message, where it was written, the
/// closing.
std::string framed_entry(const Frame& frame, std::string_view user, std::string_view message, std::string_view module,
                         int line);

/// What every log of the bridge shares.
struct LogSetting {
    std::string user;       // USER, else "Unknown"
    std::string directory;  // $QRV/log, else HOME
    int32_t level = 0;      // FISCORLOG
    bool diagnostic = false;

    /// From the process's variables.
    static LogSetting from_environment();
};

/// The bridge log and the message log.
class BridgeLogs {
public:
    static constexpr const char* kBridgeLogName = "log.fiscor";
    static constexpr const char* kMessageLogName = "fiscor_msg.log";

    explicit BridgeLogs(LogSetting setting) : setting_(std::move(setting)) {}

    /// Both are opened for appending; the message log only when the level is above 0.
    void open();
    void close();

    /// A framed entry, written when the level is not 0.
    void entry(std::string_view message, std::string_view module, int line);
    /// An "I" line at level 1 and above; an "R" or "S" line at level 2.
    void message_line(char kind, std::string_view text);

    const LogSetting& setting() const { return setting_; }
    LogSetting& setting() { return setting_; }

private:
    LogSetting setting_;
    LogFile bridge_log_, message_log_;
};

/// The log of one back end: entries go to standard error in diagnostic mode, and into the file when it is switched
/// on.
class BackEndLog {
public:
    BackEndLog(const LogSetting& setting, const char* file_name, Frame frame, const char* module)
        : setting_(setting), file_name_(file_name), frame_(frame), module_(module) {}

    /// Opens the file again for appending.
    void open(bool enabled);
    void close();
    void entry(std::string_view message, int line);
    bool enabled() const { return enabled_; }

private:
    const LogSetting& setting_;
    const char* file_name_;
    Frame frame_;
    const char* module_;
    bool enabled_ = false;
    LogFile file_;
};

}  // namespace tarv::tax
