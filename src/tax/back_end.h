#pragma once

// What the bridge asks of a tax product. A request's data message is handed over as it came; the back end sends
// its result rows or its status itself.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tarv::tax {

/// Sends one message to the 4GL side; false when it could not.
using Send = std::function<bool(std::string_view text)>;

enum InitResult : int32_t { kReady = 0, kCannotOpen = 1, kNotConfigured = 2 };

class BackEnd {
public:
    virtual ~BackEnd() = default;

    /// Loads and opens the product. A back end that was initialised already is closed first.
    virtual InitResult initialise() = 0;
    /// Undoes each step of the initialisation that was made; nothing when there is none.
    virtual void close() = 0;
    /// Each returns the outcome of its last send: 0 sent, 1 failed.
    virtual int address_lookup(std::string_view data, const Send& send) = 0;
    virtual int tax_calculation(std::string_view data, const Send& send) = 0;
};

/// Sends a status of the back end, and returns the send's outcome.
int send_status(const Send& send, int32_t subprovider, double code);

}  // namespace tarv::tax
