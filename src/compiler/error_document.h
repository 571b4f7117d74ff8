#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "env/streams/stream.h"

namespace tarv::compiler {

struct MessageTotals {
    uint32_t errors = 0;
    uint32_t warnings = 0;
    uint32_t suppressed_warnings = 0;
    bool too_many_errors = false;
};

/// The messages of one run, kept for the XML document that a tool which drives the compiler asks for with -qx.
class ErrorDocument {
public:
    struct Message {
        int level;  // 0 for an error
        std::string source;
        uint32_t line;
        std::string text;
    };

    /// `root_file_name` is the source's name as the command line gave it.
    explicit ErrorDocument(std::string root_file_name) : root_file_name_(std::move(root_file_name)) {}

    /// Creates the file, which stays empty until xmlErrorClose. Both say why when they return false.
    bool xmlErrorOpen(const std::string& path);
    bool xmlErrorClose();

    void xmlErrorAdd(Message message) { messages_.push_back(std::move(message)); }
    void xmlErrorSummary(const MessageTotals& totals) { totals_ = totals; }

    const std::string& root_file_name() const { return root_file_name_; }
    const std::vector<Message>& messages() const { return messages_; }
    const MessageTotals& totals() const { return totals_; }

private:
    std::string root_file_name_;
    std::string path_;
    StreamPtr file_;
    std::vector<Message> messages_;
    MessageTotals totals_;
};

}  // namespace tarv::compiler
