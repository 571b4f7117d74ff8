#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarv {

/// The areas of the trace log; an area's number is the type of its records.
enum TraceArea : uint16_t { kTraceProcess, kTraceSession, kTraceRetry, kTraceTransaction, kTraceSql, kTraceAreaCount };

/// Which events are traced. What the bits of a mask mean is for the area's writers to say.
struct TraceSelection {
    static constexpr int32_t kOff = -1;
    struct Area {
        uint32_t mask = 0;
        int32_t threshold = kOff;  // microseconds

        bool operator==(const Area&) const = default;
    };

    /// The statements that are not about areas.
    struct Listener {
        std::function<void(std::string_view)> log_file;
        std::function<void(std::string_view)> text;
    };

    /// Applies statements such as `+ sess 4 th 2 log "file"`, up to the first syntax error.
    void apply(std::string_view statements, char separator, const Listener& listener);
    /// Statements that give this selection, whatever came before.
    std::string text() const;

    bool operator==(const TraceSelection&) const = default;

    std::array<Area, kTraceAreaCount> areas;
};

}  // namespace tarv
