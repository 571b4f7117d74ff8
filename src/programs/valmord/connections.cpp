#include "programs/valmord/connections.h"

#include <algorithm>
#include <random>

#include "platform/clock.h"
#include "platform/local_socket.h"
#include "util/checksums.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMostConnections = 256;
constexpr uint64_t kOwnDescriptors = 64;
constexpr size_t kDescriptorsPerConnection = 2;

}  // namespace

ConnectionSlot* ConnectionTable::admit(int socket) {
    const std::lock_guard lock(mutex_);
    // Threads that were shut down are on their way out and are not counted; but they are not waited for without end.
    const size_t serving = slots_.size() - evicted_;
    if (serving >= limit_ && (slots_.size() >= 2 * limit_ || !evict_oldest_reading())) return nullptr;
    slots_.push_back({.socket = socket, .since = platform::monotonic_time()});
    return &slots_.back();
}

void ConnectionTable::request_read(ConnectionSlot& slot) {
    const std::lock_guard lock(mutex_);
    slot.reading = false;
}

void ConnectionTable::release(ConnectionSlot& slot) {
    const std::lock_guard lock(mutex_);
    if (slot.evicted) --evicted_;
    slots_.remove_if([&slot](const ConnectionSlot& entry) { return &entry == &slot; });
}

size_t ConnectionTable::shrink(size_t fewer) {
    const std::lock_guard lock(mutex_);
    const size_t serving = slots_.size() - evicted_;
    limit_ = std::max(kMinimum, serving > fewer ? serving - fewer : 0);
    while (slots_.size() - evicted_ > limit_ && evict_oldest_reading()) {
    }
    return limit_;
}

size_t ConnectionTable::limit() const {
    const std::lock_guard lock(mutex_);
    return limit_;
}

size_t ConnectionTable::size() const {
    const std::lock_guard lock(mutex_);
    return slots_.size();
}

bool ConnectionTable::evict_oldest_reading() {
    // The list is in the order of the accepts.
    const auto oldest =
        std::ranges::find_if(slots_, [](const ConnectionSlot& slot) { return slot.reading && !slot.evicted; });
    if (oldest == slots_.end()) return false;
    // Its thread, waiting for the client, sees the end of the connection; the socket stays its own to close.
    (void)platform::shut_down(oldest->socket);
    oldest->evicted = true;
    ++evicted_;
    return true;
}

size_t connection_limit(uint64_t descriptors) {
    const uint64_t spare = descriptors > kOwnDescriptors ? descriptors - kOwnDescriptors : 0;
    return std::clamp<size_t>(spare / kDescriptorsPerConnection, ConnectionTable::kMinimum, kMostConnections);
}

bool GuessThrottle::begin(uint32_t address) {
    const std::lock_guard lock(mutex_);
    const std::chrono::nanoseconds now = platform::monotonic_time();
    auto found = peers_.find(address);
    if (found == peers_.end()) {
        if (peers_.size() >= kMostAddresses && !make_room(now)) return false;
        found = peers_.emplace(address, Peer{}).first;
    }
    Peer& peer = found->second;
    if (penalised(peer, now) && peer.under_way >= kMostAtOnce) return false;
    ++peer.under_way;
    return true;
}

std::chrono::nanoseconds GuessThrottle::hold(uint32_t address) {
    const std::lock_guard lock(mutex_);
    Peer& peer = peers_[address];
    peer.failed = true;
    peer.last_failure = platform::monotonic_time();
    return delay_;
}

void GuessThrottle::end(uint32_t address) {
    const std::lock_guard lock(mutex_);
    const auto found = peers_.find(address);
    if (found == peers_.end()) return;
    Peer& peer = found->second;
    if (peer.under_way > 0) --peer.under_way;
    if (peer.under_way == 0 && !penalised(peer, platform::monotonic_time())) peers_.erase(found);
}

size_t GuessThrottle::addresses() const {
    const std::lock_guard lock(mutex_);
    return peers_.size();
}

bool GuessThrottle::make_room(std::chrono::nanoseconds now) {
    std::erase_if(peers_,
                  [&](const auto& entry) { return entry.second.under_way == 0 && !penalised(entry.second, now); });
    if (peers_.size() < kMostAddresses) return true;
    // Every address has a recent failure or a logon under way: the oldest failure without one is forgotten.
    auto oldest = peers_.end();
    for (auto entry = peers_.begin(); entry != peers_.end(); ++entry) {
        if (entry->second.under_way > 0) continue;
        if (oldest == peers_.end() || entry->second.last_failure < oldest->second.last_failure) oldest = entry;
    }
    if (oldest == peers_.end()) return false;
    peers_.erase(oldest);
    return true;
}

std::string described_client_bytes(std::string_view bytes) {
    static const std::string key = [] {
        std::random_device source;
        std::string bytes;
        for (int i = 0; i < 4; ++i) {
            const uint32_t word = source();
            bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
        }
        return bytes;
    }();
    std::string keyed = key;
    keyed.append(bytes);
    return formatted("of %zu bytes, fingerprint %s", bytes.size(), sha1_hex(keyed).substr(0, 12).c_str());
}

}  // namespace tarv
