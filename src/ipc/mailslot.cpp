#include "ipc/mailslot.h"

#include <algorithm>
#include <deque>
#include <map>

#include "env/log/log.h"
#include "platform/mailslot.h"
#include "util/bytes.h"
#include "util/checksums.h"
#include "util/strings.h"

namespace tarv {
namespace {

using namespace std::chrono;

// A message is its type plus one, in 32 bits with the low byte first, and then the text and a NUL.
static_assert(std::endian::native == std::endian::little);
constexpr size_t kMaxMessageSize = 4104;
constexpr size_t kMaxNameLength = 259;

struct Message {
    int32_t type;
    std::string text;
};

struct Queue {
    platform::Mailslot mailslot;
    std::deque<Message> kept;  // read while waiting for another type
};

std::map<int32_t, Queue>& queues() {
    static std::map<int32_t, Queue> instance;
    return instance;
}

std::string encode(int32_t type, std::string_view text) {
    std::string message(sizeof(uint32_t), '\0');
    store_native(message.data(), static_cast<uint32_t>(type) + 1);
    ByteWriter(message).c_string(up_to_nul(text.substr(0, kMaxMailslotText)));
    return message;
}

std::optional<Message> decode(std::string_view message) {
    if (message.size() < sizeof(uint32_t)) return std::nullopt;
    return Message{static_cast<int32_t>(load_native<uint32_t>(message.data()) - 1),
                   std::string(up_to_nul(message.substr(sizeof(uint32_t))))};
}

std::string name_with_number(std::string_view name, int32_t number) {
    std::string text;
    for (const char c : name) {
        if (c != ':') text += c == '/' || c == '\\' ? '_' : c;
    }
    return text + std::to_string(number);
}

int32_t create_queue(int32_t key, const std::string& name) {
    platform::Result<platform::Mailslot> mailslot = platform::Mailslot::create(mslt_slot_name(key), kMaxMessageSize);
    if (mailslot) {
        queues().emplace(key, Queue{std::move(*mailslot), {}});
        return key;
    }
    errno = mailslot.error().number;
    if (errno != EEXIST) {
        log_mesg("MSltOpen", 0, "Failed to create Mailslot named '%s', path '%s' (error %d)", name.c_str(),
                 mslt_slot_name(key).c_str(), errno);
    }
    return -1;
}

int32_t find_queue(int32_t key) {
    const platform::Result<platform::Descriptor> mailslot = platform::open_mailslot(mslt_slot_name(key));
    if (mailslot || mailslot.error().number == EAGAIN) return key;
    errno = mailslot.error().number;
    return -1;
}

bool is_wanted(const Message& message, int32_t wanted_type) {
    return wanted_type == kAnyMessageType || message.type == wanted_type;
}

std::optional<Message> take_kept(Queue& queue, int32_t wanted_type) {
    const auto kept =
        std::ranges::find_if(queue.kept, [&](const Message& each) { return is_wanted(each, wanted_type); });
    if (kept == queue.kept.end()) return std::nullopt;
    Message message = std::move(*kept);
    queue.kept.erase(kept);
    return message;
}

std::optional<Message> await_message(Queue& queue, int32_t wanted_type, int32_t timeout_ms) {
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (true) {
        platform::Timeout left;
        if (timeout_ms >= 0) left = duration_cast<microseconds>(deadline - steady_clock::now());
        const platform::Result<std::string> bytes = queue.mailslot.receive(left);
        if (!bytes) {
            const int error = bytes.error().number;
            if (error != ETIMEDOUT) log_mesg("MSltRecv", 0, "ReadFile failed (error %d)", error);
            errno = error == ETIMEDOUT ? EINTR : error;
            return std::nullopt;
        }
        std::optional<Message> message = decode(*bytes);
        if (!message) continue;
        if (is_wanted(*message, wanted_type)) return message;
        queue.kept.push_back(std::move(*message));
    }
}

}  // namespace

std::string mslt_slot_name(int32_t key) {
    return formatted("tarv_mailslot.%d", key);
}

int32_t MSltOpen(int32_t number, std::string_view name, bool create) {
    const std::string full_name = name_with_number(name, number);
    if (full_name.size() > kMaxNameLength) {
        log_mesg("MSltOpen", 0,
                 "Mail box/slot name exceeds maximum allowed length of %zu bytes. The  truncated mail slot name is "
                 "'%s'. Please use a shorter name.",
                 kMaxNameLength, full_name.substr(0, kMaxNameLength).c_str());
        errno = ENAMETOOLONG;
        return -1;
    }
    if (number == 0) {
        if (create) log_mesg("MSltOpen", 0, "Failed to create unique id for mailslot '%s'\n", full_name.c_str());
        errno = EINVAL;
        return -1;
    }
    const auto key = static_cast<int32_t>(al_name_checksum(full_name));
    return create ? create_queue(key, full_name) : find_queue(key);
}

bool MSltSend(int32_t key, int32_t type, std::string_view text) {
    constexpr const char* kArea = "MSltSend";
    const std::string name = mslt_slot_name(key);
    platform::Result<platform::Descriptor> mailslot = platform::open_mailslot(name);
    if (!mailslot && mailslot.error().number != EAGAIN) {
        log_mesg(kArea, 0, "CreateFile for mailslot file '%s', key %d, failed (error %d)", name.c_str(), key,
                 mailslot.error().number);
        errno = ENOENT;
        return false;
    }

    const platform::Status sent =
        mailslot ? platform::post_message(std::move(*mailslot), encode(type, text)) : mailslot.error();
    if (sent) return true;
    if (sent.error().number == EPIPE) {
        log_mesg(kArea, 0, "WriteFile to mailslot failed, because server stopped (error %d)", EPIPE);
        errno = ENOENT;
    } else {
        log_mesg(kArea, 0, "WriteFile to mailslot failed (error %d)", sent.error().number);
        errno = EIO;
    }
    return false;
}

int32_t MSltRecv(int32_t key, int32_t wanted_type, int32_t timeout_ms, std::string& text, size_t max_length) {
    const auto queue = queues().find(key);
    if (queue == queues().end()) {
        errno = ENOENT;
        return -1;
    }
    std::optional<Message> message = take_kept(queue->second, wanted_type);
    if (!message) message = await_message(queue->second, wanted_type, timeout_ms);
    if (!message) return -1;
    text = message->text.substr(0, max_length);
    return message->type;
}

bool MSltClose(int32_t key) {
    return queues().erase(key) > 0;
}

bool MailslotWatch::queue_is_there() {
    // The owner never sends on it, so anything to read is its end.
    if (connection_) {
        platform::Watch watch{connection_->number()};
        const platform::Result<int> ready = platform::wait_for_any({&watch, 1}, std::chrono::microseconds(0));
        if (ready && !watch.ready && !watch.hung_up) return true;
        connection_.reset();
    }
    platform::Result<platform::Descriptor> connection = platform::open_mailslot(mslt_slot_name(key_));
    if (connection) {
        connection_ = std::move(*connection);
        return true;
    }
    if (connection.error().number == EAGAIN) return true;
    errno = connection.error().number;
    return false;
}

}  // namespace tarv
