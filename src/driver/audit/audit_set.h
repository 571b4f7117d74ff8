// lib/audit_set: which audited columns go into every update image of a table, also when unchanged. Lines are
// "table:companies:Y|N[:columns]"; the most specific key that is present decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarv::driver {

class AuditSet {
public:
    enum class State { kNotRead, kRead, kDefault };

    /// Reads the file's text, which may be absent. A line that is not of the form is logged with its number and
    /// skipped, and so is a line longer than the form allows.
    void read(const std::string* text);
    void read_file();

    State state() const { return state_; }

    /// For each of `columns`, in the order of the audited columns: whether it is logged always.
    std::vector<bool> always_logged(std::string_view table, int32_t company,
                                    const std::vector<std::string>& columns) const;

private:
    void insert_key(const std::string& key, bool always);
    bool read_line(std::string_view line, int number);
    /// The flag of the first key present: 1 Y, 0 N, -1 none.
    int lookup(std::initializer_list<std::string> keys) const;

    State state_ = State::kNotRead;
    std::unordered_map<std::string, bool> keys_;
    mutable bool warned_not_read_ = false;
};

/// The process's set, read when the server attaches.
AuditSet& audit_set();

}  // namespace tarv::driver
