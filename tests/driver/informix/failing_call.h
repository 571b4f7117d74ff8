#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include "driver/informix/library.h"

namespace tarv::driver::test {

/// While it lives, the runtime's call `Member` of `esql_calls` answers with the SQLCODEs given, one a call and with
/// its status record filled as the runtime fills it, before the calls go to the runtime again. A code left empty lets
/// its call through to the runtime.
template <auto Member>
class FailingCall {
public:
    explicit FailingCall(std::vector<std::optional<int32_t>> codes) {
        pending() = std::move(codes);
        real() = esql_calls.*Member;
        esql_calls.*Member = &Answer<Function>::call;
    }
    ~FailingCall() { esql_calls.*Member = real(); }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;

    /// The codes that are still to come.
    static size_t left() { return pending().size(); }

private:
    using Function = std::remove_reference_t<decltype(esql_calls.*Member)>;

    template <class F>
    struct Answer;
    template <class... Arguments>
    struct Answer<int32_t (*)(Arguments...)> {
        static int32_t call(Arguments... arguments) {
            if (pending().empty()) return real()(arguments...);
            const std::optional<int32_t> answer = pending().front();
            pending().erase(pending().begin());
            if (!answer) return real()(arguments...);
            const int32_t code = *answer;
            esql::Status& status = const_cast<esql::Status&>(*esql_calls.esql_status());
            status = {};
            status.sqlcode = code;
            std::memcpy(status.sqlstate, "IX000", 6);
            return code;
        }
    };

    static std::vector<std::optional<int32_t>>& pending() {
        static std::vector<std::optional<int32_t>> codes;
        return codes;
    }
    static Function& real() {
        static Function function = nullptr;
        return function;
    }
};

}  // namespace tarv::driver::test
