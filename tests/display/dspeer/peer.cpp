/*
 * Runs the runtime as a child process and plays the display server to it, ending the whole program
 * through fail at the first mismatch. start or start_manual opens the link and launches the child;
 * acknowledgement then switches the link from NUL-ended texts to framed messages, and init_server
 * takes the first request. Waiting goes through wait_for, which pumps input into buffer_;
 * handle_input cuts that into messages, answers them by rule and queues them in requests_, where
 * init_server and expect pick them up. There is no reader thread here: input moves only when pump
 * is called.
 */
#include "display/dspeer/peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/local_socket.h"

namespace dspeer {
namespace {

namespace platform = tarv::platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPipeFlags = 0x141;  // a local client over a named pipe
constexpr int kInitServer = 0;
constexpr int kCloseServer = 10;
// Bounds the search for the ending NUL: without it, a runtime that sends no NUL would fill buffer_
// until the timeout.
constexpr size_t kLongestAcknowledgement = 256;
// Negative, so that it cannot be confused with the errno values, which are positive, or with 0 for
// success.
constexpr int kNothingToSendOn = -1;

/// Requests that the runtime waits for an answer to.
constexpr int kQueries[] = {12, 17, 18, 21, 25, 26, 30, 31, 34, 35, 36, 37, 39};

/// The items that every session description begins with, in their order.
constexpr std::string_view kSessionKeys[] = {"lang",    "user",      "wait_sec",   "locale",      "tssmode",
                                             "charset", "zerowidth", "ttversion",  "server_date", "port_set",
                                             "port_no", "port_date", "machine_id", "os_release"};

// Without QRV in the environment, paths are taken relative to the current directory.
std::string root() {
    const char* const qrv = std::getenv("QRV");
    return qrv ? qrv : ".";
}

// A file that cannot be opened reads as an empty text, so a log that does not exist yet simply
// contains nothing.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool is_query(int type) {
    return std::find(std::begin(kQueries), std::end(kQueries), type) != std::end(kQueries);
}

// Gives the first attribute with the id, or null; the pointer is into the message and lasts only
// as long as its attribute list is unchanged.
const Attribute* find_attribute(const Message& message, int id) {
    for (const Attribute& attribute : message.attributes) {
        if (attribute.id == id) return &attribute;
    }
    return nullptr;
}

// Compares the printed forms, so two values are equal when the log would show them alike.
bool same_value(const Value& left, const Value& right) {
    return format_value(left) == format_value(right);
}

// An unset process or object in the pattern matches any. Attributes in the absent list rule a
// request out in both modes, exact or not.
bool matches(const Message& request, const Pattern& pattern) {
    if (request.type != pattern.type) return false;
    if (pattern.process && request.process != *pattern.process) return false;
    if (pattern.object && request.object != *pattern.object) return false;
    for (const int id : pattern.absent) {
        if (find_attribute(request, id)) return false;
    }
    if (pattern.exact) {
        // Exact means the same attributes in the same order with nothing extra; the size check
        // also keeps the index below within both lists.
        if (request.attributes.size() != pattern.attributes.size()) return false;
        for (size_t i = 0; i < request.attributes.size(); ++i) {
            if (request.attributes[i].id != pattern.attributes[i].id ||
                !same_value(request.attributes[i].value, pattern.attributes[i].value)) {
                return false;
            }
        }
        return true;
    }
    // Otherwise the wanted attributes may stand in any order among others. With a repeated id,
    // only the first occurrence in the request is compared.
    return std::ranges::all_of(pattern.attributes, [&](const Attribute& wanted) {
        const Attribute* const found = find_attribute(request, wanted.id);
        return found && same_value(found->value, wanted.value);
    });
}

/// key,length,value<NUL> ... <END>,
std::optional<std::vector<std::pair<std::string, std::string>>> counted_items(std::string_view text) {
    // The length counts the value's NUL. For "lang,3,EN<NUL><END>,", the key is lang, the length 3
    // and the value EN; what remains is "<END>,", whose key ends the list.
    std::vector<std::pair<std::string, std::string>> items;
    while (true) {
        const size_t comma = text.find(',');
        if (comma == text.npos) return std::nullopt;
        std::string key(text.substr(0, comma));
        text.remove_prefix(comma + 1);
        // The end mark must be the last thing in the text; anything after its comma makes the
        // whole description malformed.
        if (key == "<END>") return text.empty() ? std::optional(items) : std::nullopt;
        const size_t second = text.find(',');
        if (second == text.npos) return std::nullopt;
        size_t length = 0;
        for (const char c : text.substr(0, second)) {
            if (c < '0' || c > '9') return std::nullopt;
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        text.remove_prefix(second + 1);
        // Zero has to be ruled out first, as the index length - 1 would wrap around. This also
        // catches a missing number, which leaves the length at 0. An empty value has length 1, its
        // NUL alone.
        if (length == 0 || length > text.size() || text[length - 1] != '\0') return std::nullopt;
        // A NUL inside the value would mean that the stated length runs over into the next item.
        if (text.substr(0, length - 1).find('\0') != text.npos) return std::nullopt;
        items.emplace_back(std::move(key), std::string(text.substr(0, length - 1)));
        text.remove_prefix(length);
    }
}

/// key=value, one to a text.
std::optional<std::vector<std::pair<std::string, std::string>>> named_items(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& text : texts) {
        // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives the
        // key a and the value b=c.
        const size_t equals = text.find('=');
        if (equals == text.npos) return std::nullopt;
        items.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    return items;
}

}  // namespace

Peer::Peer() {
    // A write to a FIFO has no per-call flag against SIGPIPE as send has. With the signal ignored,
    // a vanished runtime shows up as an error in transmit instead of ending this process.
    platform::ignore_broken_pipes();
}

// Counts the start and gives it a log file of its own, so callers that need the number of the
// coming start must use starts_ + 1 before calling this.
std::vector<std::string> Peer::runtime_arguments(const std::vector<std::string>& arguments) {
    log_path_ = root() + "/tmp/vekta.peer." + std::to_string(++starts_) + ".log";
    // A log left under the same name by an earlier run could otherwise satisfy expect_log with old
    // text.
    std::remove(log_path_.c_str());
    std::vector<std::string> all{"-logfile", log_path_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (const std::string& argument : arguments) {
        // The runtime's own switch also selects the codec's text mode here, so that both ends
        // agree on how texts are encoded.
        if (argument == "-dsunicode") mode_ = TextMode::kUnicode;
    }
    return all;
}

void Peer::start_child(const std::vector<std::string>& arguments, const std::string& name) {
    platform::Command command;
    command.program = root() + "/bin/ntvekta";
    command.name = name;
    command.arguments = arguments;
    command.variables = variables_;
    command.directory = root();
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    if (!child) fail("cannot start " + command.program + ": " + std::strerror(child.error().number));
    child_.emplace(std::move(*child));
    // child_running keeps the first exit it sees; without this reset a second runtime would count
    // as ended from the start.
    exit_.reset();
    note("started runtime " + std::to_string(child_->id()));
}

// Connects over a local socket, which then serves both directions: only input_ is set, and
// transmit falls back to it because output_ stays empty.
void Peer::start(const std::vector<std::string>& arguments) {
    const std::string name = [&] {
        char text[32];
        // The name holds the process id in hexadecimal and the number of the start. Process 4660
        // with starts_ at 0 gives "TarvX1234.001".
        std::snprintf(text, sizeof text, "TarvX%x.%03d", static_cast<unsigned>(::getpid()), starts_ + 1);
        return std::string(text);
    }();
    // Listening begins before the child is started, so that the runtime finds the socket whenever
    // it tries to connect.
    platform::Result<platform::Descriptor> listener = platform::listen_locally(name, platform::SocketKind::bytes);
    if (!listener) fail("cannot listen on " + name + ": " + std::strerror(listener.error().number));

    // Built before runtime_arguments raises starts_, so that the number equals the one in the
    // socket's name. For process 4660 and the first start the arguments are 4660, 321, 1 and 0.
    std::vector<std::string> all{std::to_string(::getpid()), std::to_string(kPipeFlags), std::to_string(starts_ + 1),
                                 "0"};
    const std::vector<std::string> rest = runtime_arguments(arguments);
    all.insert(all.end(), rest.begin(), rest.end());
    start_child(all, "ntvekta+(dspeer)");

    const Clock::time_point deadline = Clock::now() + timeout_;
    while (!input_) {
        // The exit descriptor is watched too, so that a runtime that dies early ends the wait at
        // once and not at the deadline.
        std::array<pollfd, 2> watches{pollfd{listener->number(), POLLIN, 0},
                                      pollfd{child_->exit_descriptor(), POLLIN, 0}};
        ::poll(watches.data(), watches.size(), 100);
        platform::Result<platform::Descriptor> socket = platform::accept_connection(listener->number());
        if (socket) {
            const platform::Result<platform::Peer> peer = platform::peer_of(socket->number());
            // Only the child just started may take the link. A connection from another process is
            // noted and dropped, and the wait goes on.
            if (peer && peer->process_id == child_->id()) {
                input_ = std::move(*socket);
                break;
            }
            note("refused a connection from process " + std::to_string(peer ? peer->process_id : -1));
            continue;
        }
        // Checked after the attempt to accept, so that a connection made just before the runtime
        // ended is still found.
        if (watches[1].revents != 0 || !child_running()) fail("the runtime ended without connecting");
        if (Clock::now() > deadline) fail("the runtime did not connect");
    }
    ::fcntl(input_.number(), F_SETFL, O_NONBLOCK);
    note("connected");
}

// Connects over two FIFOs, one for each direction, so both input_ and output_ are set. They are
// made before the child starts, since it has to find them.
void Peer::start_manual(const std::string& kind, const std::vector<std::string>& arguments) {
    const std::string from_runtime = root() + "/tmp/" + kind + ".to.vekta";
    const std::string to_runtime = root() + "/tmp/vekta.to." + kind;
    for (const std::string& path : {from_runtime, to_runtime}) {
        // mkfifo fails if the path exists, so whatever an earlier run left there has to go first.
        std::remove(path.c_str());
        if (::mkfifo(path.c_str(), 0600) != 0) fail("cannot make " + path + ": " + std::strerror(errno));
    }
    // Opening a FIFO for reading without O_NONBLOCK would block until a writer came, and the
    // runtime that is to write has not been started yet.
    input_ = platform::Descriptor(::open(from_runtime.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!input_) fail("cannot open " + from_runtime + ": " + std::strerror(errno));

    std::vector<std::string> all{"-" + kind};
    const std::vector<std::string> rest = runtime_arguments(arguments);
    all.insert(all.end(), rest.begin(), rest.end());
    start_child(all, "ntvekta");

    const Clock::time_point deadline = Clock::now() + timeout_;
    while (!output_) {
        output_ = platform::Descriptor(::open(to_runtime.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (output_) break;
        // ENXIO is the answer to a non-blocking open for writing while nobody has the FIFO open
        // for reading: the runtime is not there yet, so the open is tried again every 10 ms.
        if (errno != ENXIO) fail("cannot open " + to_runtime + ": " + std::strerror(errno));
        if (!child_running()) fail("the runtime ended without opening " + to_runtime);
        if (Clock::now() > deadline) fail("the runtime did not open " + to_runtime);
        ::usleep(10000);
    }
    ::fcntl(output_.number(), F_SETFL, 0);
    note("connected manually");
}

bool Peer::child_running() {
    if (!child_) return false;
    // Asks without waiting and keeps the result in exit_, from which expect_exit later takes the
    // exit code.
    if (!exit_) exit_ = child_->wait_for(0ms);
    return !exit_;
}

std::string Peer::runtime_log() const {
    return log_path_.empty() ? std::string() : read_file(log_path_);
}

/// The output leaves in blocks: a failure and the end flush it.
void Peer::note(const std::string& line) {
    std::printf("%s\n", line.c_str());
}

// Does not return: it ends the process with a failure status. Callers rely on that and go on to
// use values that they have just checked.
void Peer::fail(const std::string& why) {
    // The notes are flushed first so that the link's record precedes the reason when both streams
    // go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "dspeer: line %d: %s\n", line_, why.c_str());
    const std::string log = runtime_log();
    if (!log.empty()) std::fprintf(stderr, "--- the runtime's log:\n%s--- end of the log\n", log.c_str());
    // Kills the runtime so that a failed script does not leave it running.
    if (child_running()) child_->kill();
    std::exit(EXIT_FAILURE);
}

// Writes all the bytes and returns 0, an errno value, or kNothingToSendOn. It does not call fail
// itself, so handle_request can still note the request that was being answered.
int Peer::transmit(const std::string& bytes) {
    const int descriptor = output_ ? output_.number() : input_.number();
    if (descriptor < 0) return kNothingToSendOn;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = output_ ? ::write(descriptor, rest.data(), rest.size())
                                        : ::send(descriptor, rest.data(), rest.size(), MSG_NOSIGNAL);
        // The socket is non-blocking, so a full buffer is no error: wait up to 100 ms for room and
        // try the rest again.
        if (written < 0 && errno == EAGAIN) {
            pollfd watch{descriptor, POLLOUT, 0};
            ::poll(&watch, 1, 100);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A write may take only part of the bytes; the loop goes on with what is left.
        rest.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

std::string Peer::transmit_fault(int error, const std::string& what) {
    if (error == kNothingToSendOn) return "nothing to send " + what + " on";
    return "cannot send " + what + ": " + std::strerror(error);
}

void Peer::send(const std::string& bytes, const std::string& what) {
    if (const int error = transmit(bytes); error != 0) fail(transmit_fault(error, what));
    note("-> " + what);
}

void Peer::disconnect() {
    // Dropping both descriptors closes the link from this side. With ended_ set, pump returns at
    // once and does not poll a descriptor that is gone.
    input_ = platform::Descriptor();
    output_ = platform::Descriptor();
    ended_ = true;
    note("disconnected");
}

// Waits up to the limit for input or the child's end, reads what is there and handles it. Returns
// false once input has ended.
bool Peer::pump(std::chrono::milliseconds limit) {
    if (ended_) return false;
    // A poll for input, unlike a read that waits, is not woken each time a read of the runtime makes room to write:
    // that wake-up would be on the runtime's account.
    std::array<pollfd, 2> watches{pollfd{input_.number(), POLLIN, 0},
                                  pollfd{child_ ? child_->exit_descriptor() : -1, POLLIN, 0}};
    ::poll(watches.data(), watches.size(), static_cast<int>(limit.count()));
    std::array<char, 65536> chunk;
    while (true) {
        const ssize_t count = ::read(input_.number(), chunk.data(), chunk.size());
        if (count > 0) {
            buffer_.append(chunk.data(), static_cast<size_t>(count));
            // A read that did not fill the chunk took all there was.
            if (static_cast<size_t>(count) < chunk.size()) break;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // End of file or a real error ends the input. EAGAIN only means that nothing more is there
        // for now.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
        break;
    }
    // Runs before the end is looked at, so that messages that arrived together with the end of
    // input are still answered and queued.
    handle_input();
    if (ended_) {
        // handle_input has taken every complete message by now, so in framed mode any bytes left
        // are the beginning of one that can no longer be completed.
        if (!buffer_.empty() && framed_) fail("the runtime left an incomplete message");
        note("end of input");
    }
    return !ended_;
}

void Peer::handle_input() {
    while (!framed_ && !buffer_.empty()) {
        const size_t end = buffer_.find('\0');
        if (end == buffer_.npos) {
            if (buffer_.size() > kLongestAcknowledgement) fail("an acknowledgement without its end");
            return;
        }
        // Takes the text without its NUL, which is erased along with it.
        acknowledgements_.push_back(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        // Nothing comes after a refusal, and framed messages only after the answer to "O.K.".
        return;
    }
    while (framed_ && !buffer_.empty()) {
        std::string fault;
        std::optional<Decoded> decoded = decode_message(buffer_, mode_, fault);
        if (!fault.empty()) fail("the runtime sent " + fault);
        // Only the front part of a message is here; it stays in buffer_ until a later pump brings
        // the rest.
        if (!decoded) return;
        buffer_.erase(0, decoded->size);
        Message& message = decoded->message;
        if (message.message_class == kSynchronize) {
            note("<- Synchronize");
            ++synchronisations_;
            // The answer can be switched off, in which case the synchronisation is still counted
            // for expect_synchronisation.
            if (answer_sync_) send(encode_synchronize(), "Synchronize");
            continue;
        }
        if (message.message_class != kRequest) {
            fail("the runtime sent a message of class " + std::to_string(message.message_class));
        }
        handle_request(std::move(message));
    }
}

// One-time rules come first, in the order they were set, then the standing rule, then a
// default-constructed rule for queries. Null means that the request gets no answer here.
const Rule* Peer::rule_for(int type, std::optional<Rule>& once) {
    if (const auto queued = once_.find(type); queued != once_.end() && !queued->second.empty()) {
        // Moved into the caller's variable because the queue's element is destroyed by the next
        // line, while the returned pointer is still in use.
        once = std::move(queued->second.front());
        queued->second.pop_front();
        return &*once;
    }
    if (const auto rule = rules_.find(type); rule != rules_.end()) return &rule->second;
    static const Rule kQueryDefault;
    return is_query(type) ? &kQueryDefault : nullptr;
}

/// The answer leaves before anything is written down or matched, so that the runtime does not wait for the log.
void Peer::handle_request(Message request) {
    std::string fault;
    std::string told;
    std::optional<Rule> once;
    // A request without a rule leaves told and fault empty; it is only noted and queued.
    // InitServer is such a request unless a rule is set for it, and init_server answers it later.
    if (const Rule* const rule = rule_for(request.type, once)) told = reply_to(request, *rule, fault);
    note("<- " + format_message(request));
    if (!fault.empty()) fail(fault);
    if (!told.empty()) note(told);
    requests_.push_back(std::move(request));
}

void Peer::answer(const Message& request, const Rule& rule) {
    std::string fault;
    const std::string told = reply_to(request, rule, fault);
    if (!fault.empty()) fail(fault);
    note(told);
}

// Sends the answer and returns the line to note. A failed transmission goes into fault, so that
// the caller chooses when to stop.
std::string Peer::reply_to(const Message& request, const Rule& rule, std::string& fault) {
    if (rule.kind == Rule::Kind::kSilent) return "   (no answer)";
    Message reply;
    reply.type = request.type;
    reply.process = request.process;
    reply.object = request.object;
    if (rule.kind == Rule::Kind::kError) {
        reply.message_class = kRequestError;
        const std::string what = "error " + message_name(reply.type);
        if (const int error = transmit(encode_message(reply, mode_)); error != 0) fault = transmit_fault(error, what);
        return "-> " + what;
    }
    reply.message_class = kReply;
    reply.attributes.reserve(request.attributes.size() + rule.attributes.size());
    // Each attribute asked for comes back in the request's order, with the rule's value or else
    // the request's own. A request with 1 and 2 and a rule for 2 and 5 gives 1 unchanged, then 2
    // and 5 from the rule.
    for (const Attribute& asked : request.attributes) {
        const auto given = std::ranges::find(rule.attributes, asked.id, &Attribute::id);
        reply.attributes.push_back(given != rule.attributes.end() ? *given : asked);
    }
    for (const Attribute& given : rule.attributes) {
        if (!find_attribute(request, given.id)) reply.attributes.push_back(given);
    }
    const int error = transmit(encode_message(reply, mode_));
    const std::string what = "reply " + format_message(reply);
    if (error != 0) fault = transmit_fault(error, what);
    return "-> " + what;
}

// Pumps until the condition holds. The condition is tested before any reading, so something
// already queued is found without a wait.
void Peer::wait_for(const std::function<bool()>& done, const std::string& what) {
    const Clock::time_point deadline = Clock::now() + timeout_;
    while (!done()) {
        if (Clock::now() > deadline) fail("waited in vain for " + what);
        if (!pump(100ms) && !done()) {
            // Input has ended; what is still awaited can only be the runtime's end.
            if (!child_running() || Clock::now() > deadline) {
                // Asked once more because child_running may have just set exit_, which is the very
                // thing expect_exit waits for, and the log may have grown before the runtime
                // ended.
                if (!done()) fail("the runtime has gone without " + what);
            }
            ::usleep(20000);
        }
    }
}

// Without a refusal the text has to be "O.K."; with one it has to equal that refusal, apart from a
// final newline.
void Peer::acknowledgement(const std::optional<std::string>& refusal, const std::string& answer) {
    wait_for([&] { return !acknowledgements_.empty(); }, "the runtime's acknowledgement");
    std::string received = acknowledgements_.front();
    acknowledgements_.pop_front();
    note("<- acknowledgement \"" + received + '"');
    if (!refusal) {
        if (received != "O.K.") fail("the runtime refused: " + received);
        // From here on handle_input reads frames. It has to be set before the answer goes out,
        // since the runtime may send its first message right after that.
        framed_ = true;
    } else {
        if (received.ends_with('\n')) received.pop_back();
        if (received != *refusal) fail("the runtime's refusal is \"" + received + "\", not \"" + *refusal + '"');
    }
    std::string bytes = answer;
    bytes += '\0';
    send(bytes, "answer \"" + answer + '"');
    // Bytes that came along with the acknowledgement may still be in buffer_; this handles them
    // without waiting for new input.
    handle_input();
}

// Needs the acknowledgement first, since requests are decoded only in framed mode.
void Peer::init_server(const Rule& rule) {
    wait_for([&] { return !requests_.empty(); }, "InitServer");
    const Message request = requests_.front();
    requests_.pop_front();
    if (request.type != kInitServer) fail("the first request is " + message_name(request.type) + ", not InitServer");
    // The session description travels as a string array in Unicode mode and as one counted text
    // otherwise, each under its own attribute.
    const int expected_attribute = mode_ == TextMode::kUnicode ? 328 : 33;
    if (request.attributes.size() != 1 || request.attributes[0].id != expected_attribute) {
        fail("InitServer does not carry its session description as " +
             std::string(attribute_info(expected_attribute)->name) + " alone");
    }
    const Value& description = request.attributes[0].value;
    const auto items = mode_ == TextMode::kUnicode ? named_items(description.texts) : counted_items(description.bytes);
    if (!items) fail("a malformed session description: " + format_value(description));
    // The first 14 keys have to be these in this order; further items may follow and are kept
    // without a check.
    for (size_t i = 0; i < std::size(kSessionKeys); ++i) {
        if (i >= items->size() || (*items)[i].first != kSessionKeys[i]) {
            fail("item " + std::to_string(i + 1) + " of the session description is not " +
                 std::string(kSessionKeys[i]));
        }
    }
    session_ = *items;
    for (const auto& [key, value] : session_) note("   session " + key + "=" + value);
    Message initial = request;
    // reply_to sends back every attribute of the request, so clearing them keeps the session
    // description out of the reply, which then holds only the rule's attributes.
    initial.attributes.clear();
    answer(initial, rule);
}

void Peer::check_session(const std::vector<std::pair<std::string, std::string>>& items) {
    for (const auto& [key, value] : items) {
        const auto item = std::ranges::find(session_, key, &std::pair<std::string, std::string>::first);
        if (item == session_.end()) fail("the session description has no item " + key);
        if (item->second != value) fail("session item " + key + " is \"" + item->second + "\", not \"" + value + '"');
    }
}

// One-time rules for a type queue up and are used once each; a standing rule replaces the one
// before it.
void Peer::set_rule(int type, Rule rule, bool once) {
    if (once) {
        once_[type].push_back(std::move(rule));
    } else {
        rules_[type] = std::move(rule);
    }
}

void Peer::expect(const Pattern& pattern, bool next) {
    const std::string what = message_name(pattern.type);
    wait_for(
        [&] {
            // Requests ahead of the match are dropped, and later checks do not see them. With
            // types 21, 25 and 30 queued, a pattern for 30 empties the queue, whereas next fails
            // at 21.
            while (!requests_.empty()) {
                const Message request = requests_.front();
                requests_.pop_front();
                if (matches(request, pattern)) return true;
                if (next) fail("the next request is not the " + what + " expected: " + format_message(request));
            }
            return false;
        },
        "a matching " + what);
    note("   (expected)");
}

void Peer::expect_synchronisation() {
    wait_for([&] { return synchronisations_ > 0; }, "a synchronisation");
    // Each synchronisation satisfies one expectation, so two expected in a row need two from the
    // runtime.
    --synchronisations_;
}

// Looks only at requests already read and not yet taken by expect; it does not wait for more.
void Peer::expect_none(int type) {
    for (const Message& request : requests_) {
        if (request.type == type) fail("an unexpected request: " + format_message(request));
    }
}

void Peer::expect_exit(int code) {
    wait_for([&] { return !child_running(); }, "the runtime's end");
    // Reads what the runtime wrote before it ended, so that its last messages are still noted and
    // checked.
    while (pump(0ms)) {
    }
    if (exit_->code != code) {
        fail("the runtime ended with " + std::to_string(exit_->code) + ", not " + std::to_string(code));
    }
    note("runtime ended with " + std::to_string(code));
}

void Peer::expect_log(const std::string& text, bool present) {
    if (!present) {
        // Absence is checked once, against the log as it is now; only presence is waited for.
        if (runtime_log().find(text) != std::string::npos) fail("the runtime's log says \"" + text + '"');
        return;
    }
    wait_for([&] { return runtime_log().find(text) != std::string::npos; }, "\"" + text + "\" in the runtime's log");
    note("   log: " + text);
}

// True if the runtime has already ended. Otherwise it is killed and waited for, so that no process
// is left behind, and the caller is told that it still ran.
bool Peer::finish() {
    if (!child_running()) return true;
    child_->kill();
    child_->wait();
    return false;
}

}  // namespace dspeer
