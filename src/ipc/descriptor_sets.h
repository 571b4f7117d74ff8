#pragma once

#include <cstdint>
#include <vector>

namespace tarv {

/// The sockets that are waited on for one purpose, and those of them that the last wait found ready.
class DescriptorSet {
public:
    void add(int socket);
    void remove(int socket);
    const std::vector<int>& registered() const { return registered_; }

    bool is_ready(int socket) const;
    void put_ready(int socket) { ready_.push_back(socket); }
    /// Forgets that the socket was ready; it stays registered.
    void drop_ready(int socket);
    void empty_ready() { ready_.clear(); }

private:
    std::vector<int> registered_;
    std::vector<int> ready_;
};

struct DescriptorSets {
    DescriptorSet read;
    DescriptorSet write;
    DescriptorSet except;
};

/// Waits for the registered sockets, for at most `timeout_us` (-1: no limit). Returns how many are ready, or -1 with
/// errno, which is EINTR after a signal. The registrations stay.
int al_select(DescriptorSets& sets, int64_t timeout_us);

}  // namespace tarv
