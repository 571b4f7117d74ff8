/*
 * Starts one Java process, keeps a stream to it and a stream from it, and moves commands both
 * ways. checkForJvmIsRunning leads the start: startJavaVMProcess builds the options, launches
 * java, connects the streams, checks the version text and only then starts the listener thread;
 * the dispatch and return queues follow. Outgoing commands pass through send_command and
 * send_parts under one write lock, while JVMListener reads incoming ones on its own thread and
 * hands each to the handle overload for its type. The single JavaBridge object holds the state
 * that both sides share. java_remove_queues undoes the start in turn: queues, the "stop" command,
 * then process_stop.
 */
#include "builtins/java/jvm_bridge.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <vector>

#include "builtins/java/bridge_wire.h"
#include "builtins/java/jvm_options.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"
#include "util/bytes.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/settings.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

constexpr const char* kProxyClass = "com.tarv.tarvvm.TarvVMProxy";
constexpr size_t kMaxErrorText = 8192 - 1;
// The result of a start that failed after the options were built; a failure in reading the options
// keeps its own code, such as -7.
constexpr int32_t kStartFailed = -2;
constexpr size_t kReadBuffer = 64 * 1024;

/// Reads the JVM's bytes through a buffer of its own.
class DescriptorSource final : public JvmByteSource {
public:
    explicit DescriptorSource(int descriptor) : descriptor_(descriptor), buffer_(kReadBuffer) {}

    bool read_exact(std::span<char> into) override {
        size_t done = 0;
        while (done < into.size()) {
            // The descriptor is read only when the buffer is used up, so buffered bytes are always
            // handed out before newer ones and the stream keeps its order.
            if (begin_ == end_) {
                // Large pieces go straight to their place.
                const bool direct = into.size() - done >= buffer_.size();
                // For example, a request for 100000 bytes on an empty buffer reads straight into
                // its place; if 60000 arrive, the remaining 40000 are fewer than 65536, so the
                // next read fills the buffer, and what is left over there serves the next request.
                const std::span<char> target = direct ? into.subspan(done) : std::span<char>(buffer_);
                const platform::Result<size_t> got = platform::read_some(descriptor_, target);
                // An error and the end of the stream both fail the whole request. Bytes already
                // placed in the caller's span are not put back, so after false the stream can't be
                // taken up again at a command's start.
                if (!got || *got == 0) {
                    bridge_debug("JVMListener: fread failed (items_read=%llu,errno=%d,feof()=%d)\n",
                                 static_cast<unsigned long long>(done), got ? 0 : got.error().number, got ? 1 : 0);
                    return false;
                }
                if (direct) {
                    done += *got;
                    continue;
                }
                begin_ = 0;
                end_ = *got;
            }
            const size_t piece = std::min(end_ - begin_, into.size() - done);
            std::copy_n(buffer_.begin() + static_cast<ptrdiff_t>(begin_), piece, into.begin() + done);
            begin_ += piece;
            done += piece;
        }
        return true;
    }

private:
    int descriptor_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
};

// Filled in step by step during the start. The calling threads write to the JVM and the listener
// thread reads from it, so what both touch is either atomic or used under the write lock.
struct JavaBridge {
    // Set before the start is tried and not cleared again, so that a failed start is not repeated
    // at each Java call.
    bool start_attempted = false;
    int32_t start_result = 0;  // javaStartResult
    bool socket_mode = true;
    std::optional<platform::ChildProcess> jvm;
    platform::Descriptor to_jvm, from_jvm;
    // Holds only the number of from_jvm, not the descriptor itself. The listener thread has a
    // reference to this object, so it must stay until that thread has been joined.
    std::unique_ptr<DescriptorSource> source;
    // True from the moment the listener thread exists until process_stop is done.
    // java_remove_queues goes by it to decide whether there is a JVM to send "stop" to.
    std::atomic<bool> running = false;  // jvmProcessRunning
    // Set by the listener thread as its loop ends, and read by the senders on other threads.
    std::atomic<bool> gone = false;
    std::mutex write_lock;  // javaWriteLock
    std::thread listener;
    JavaQueuePtr dispatch_queue, return_queue;
    JvmOptionsFile options;
    platform::Descriptor copy_file;  // $JVMI_TRACE
};

/// Never destroyed: the listener thread may still run when the program ends.
JavaBridge& bridge() {
    // Destroying a std::thread that is still joinable calls std::terminate, which a plain static
    // object would risk at exit.
    static auto* const state = new JavaBridge;
    return *state;
}

[[gnu::format(printf, 2, 3)]] void java_error_log(const char* function, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    // The finished text goes in as an argument of "%s", so that percent signs in it, for instance
    // from a path or from Java, are not read as conversions a second time.
    log_mesg(function, 0, "%s", text.c_str());
}

/// Opens $JVMI_TRACE at the first write, and tries again at the next after a failure.
void copy_to_trace_file(JavaBridge& state, std::string_view bytes) {
    // The variable is looked up once, at the first command sent; a later change to the environment
    // has no effect.
    static const std::optional<std::string> path = al_getenv("JVMI_TRACE");
    if (!path) return;
    if (!state.copy_file) {
        // Truncation happens only at this open. The descriptor is then kept in the bridge, so
        // later parts are added behind the earlier ones.
        platform::Result<platform::Descriptor> opened = platform::open_file(
            *path, {.access = platform::Access::kWrite, .create = true, .truncate = true, .permissions = 0660});
        if (!opened) {
            std::fprintf(stderr, "open( '%s', O_CREAT|O_TRUNC|O_WRONLY, 0660 ) failed; errno %d\n", path->c_str(),
                         opened.error().number);
            return;
        }
        state.copy_file = std::move(*opened);
    }
    (void)platform::write_all(state.copy_file.number(), bytes);
}

/// jvmSend: the parts of one command, in order, until one fails. Under the write lock.
bool send_parts(JavaBridge& state, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        // The copy is made before the send, so the trace file also shows a part whose sending then
        // fails.
        copy_to_trace_file(state, part);
        if (const platform::Status sent = platform::write_all(state.to_jvm.number(), part); !sent) {
            // The platform layer returns its error as a value; it is put into errno because the
            // messages here and the senders' interface work with errno.
            errno = sent.error().number;
            if (state.socket_mode) {
                java_error_log("JVMI-2", "send call failed; return value %lld errno %d", -1LL, errno);
            } else {
                java_error_log("JVMI-2", "fwrite call failed; errno %d", errno);
            }
            return false;
        }
    }
    return true;
}

// The one way out to the JVM for all commands: 0 when every part was written, else -1 with errno
// telling why.
int send_command(std::initializer_list<std::string_view> parts) {
    JavaBridge& state = bridge();
    // There is no stream before the start has connected one, nor after process_stop or
    // start_failed has closed it.
    if (!state.to_jvm) {
        errno = ENOTCONN;
        return -1;
    }
    // Once the JVM's output has ended it reads nothing more, though its end of the pipe may stay open a while.
    if (state.gone) {
        errno = EPIPE;
        return -1;
    }
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    bridge_debug("commandSize=%zu\n", size);
    // Held over all the parts, since a bucket goes out as three of them: another thread's command
    // written in between would be taken by the JVM for part of this one.
    const std::lock_guard hold(state.write_lock);
    return send_parts(state, parts) ? 0 : -1;
}

// Takes the command by non-const reference because the bucket is moved out of it into the queue.
// Like the other overloads it runs on the listener thread, and a failure is only traced, so that
// reading goes on with the next command.
void handle(JvmPutBucket& command) {
    if (putJavaQueueBucketIntoQueue(command.queue, std::move(command.bucket)) != 0) {
        java_trace("putJavaQueueBucketIntoQueue(%d,%p) failed\n", command.queue, static_cast<const void*>(&command));
    }
}

void handle(const JvmInstallListener& command) {
    const JavaQueuePtr queue = lookupJavaQueueById(command.queue);
    if (!queue || installJvmListenerOnJavaQueue(queue) != 0)
        java_trace("jvmInstallListener(%d) failed\n", command.queue);
}

void handle(const JvmLogMessage& command) {
    if (command.error_flag != 0) {
        // The precision bounds what is printed to the text's own length, so the text needs no
        // terminating zero.
        java_error_log("LogMessage", "%.*s\n", static_cast<int>(command.text.size()), command.text.data());
    } else {
        java_trace("%.*s", static_cast<int>(command.text.size()), command.text.data());
    }
}

// The body of the listener thread. It blocks in readJvmCommand, handles one command at a time in
// the order of arrival, and ends when no further command can be read.
void JVMListener(JvmByteSource& source) {
    while (std::optional<JvmCommand> command = readJvmCommand(source)) {
        std::visit([](auto& one) { handle(one); }, *command);
    }
    // Set before the notification, so that whoever is woken by it already finds jvm_has_gone()
    // true.
    bridge().gone = true;
    notify3GLProcessesOfJVMDeath();
}

platform::SocketAddress loopback() {
    // Port 0 lets the system choose a free port; startJavaVMProcess asks for the chosen number
    // afterwards and passes it to the JVM.
    return {.address = platform::kLoopbackAddress, .port = 0};
}

/// The JVM's connection: any other, from a process that is not the JVM, is refused. Fails when the JVM ends first.
platform::Result<platform::Descriptor> accept_jvm_connection(int listener, const platform::ChildProcess& jvm) {
    for (;;) {
        // The wait has no time limit, so the JVM's exit is watched as well: a JVM that ends before
        // it connects would otherwise leave the runtime waiting here forever.
        platform::Watch watches[] = {{.descriptor = listener}, {.descriptor = jvm.exit_descriptor()}};
        const platform::Result<int> ready = platform::wait_for_any(watches, std::nullopt);
        if (!ready) {
            // A signal only interrupted the wait; it says nothing about either descriptor.
            if (ready.error().number == EINTR) continue;
            return ready.error();
        }
        // The exit is looked at first, so a connection that is ready at the same moment is not
        // taken from a JVM that has already ended.
        if (watches[1].ready) return platform::Error{ECHILD};
        if (!watches[0].ready) continue;
        platform::SocketAddress peer;
        platform::Result<platform::Descriptor> connection = platform::accept_tcp(listener, peer);
        if (!connection) return connection.error();
        // Any process on the host can reach a loopback port, so the other end must belong to the
        // JVM's process id. A refused connection is dropped at the end of this pass and the wait
        // begins again.
        if (platform::tcp_peer_held_by(connection->number(), jvm.id())) return connection;
        java_error_log("startJavaVMProcess", "Refused a connection from port %d that is not the JavaVM's",
                       static_cast<int>(peer.port));
    }
}

// Serves messages only: the process is started from the list itself, so the quotes here need no
// escaping. The list {"-Xmx64", "-socket"} gives java "-Xmx64" "-socket".
std::string command_text(const std::vector<std::string>& arguments) {
    std::string text = "java";
    for (const std::string& argument : arguments) text += formatted(" \"%s\"", argument.c_str());
    return text;
}

/// Starts the JVM; in pipe mode its standard input and output become the runtime's two streams.
platform::Result<platform::ChildProcess> process_start(JavaBridge& state, const std::vector<std::string>& arguments) {
    for (size_t index = 0; index < arguments.size(); ++index) {
        bridge_debug("arg %zu: '%s'\n", index + 1, arguments[index].c_str());
    }
    const std::string text = command_text(arguments);
    bridge_debug("command_buf='%s' (%zu)\n", text.c_str(), text.size());
    // All three streams lead nowhere at first. Pipe mode replaces input and output below, while
    // the error stream stays unconnected in both modes.
    platform::Command command{.arguments = arguments,
                              .input = platform::Command::kNowhere,
                              .output = platform::Command::kNowhere,
                              .errors = platform::Command::kNowhere};
    const std::optional<std::string> program = platform::find_program("java");
    if (!program) {
        java_error_log("process_start", "CreateProcess call failed; errno %d\ncommand_buf = '%s'", ENOENT,
                       text.c_str());
        return platform::Error{ENOENT};
    }
    command.program = *program;
    command.name = "java";
    std::optional<platform::Pipe> to_child, from_child;
    if (!state.socket_mode) {
        platform::Result<platform::Pipe> first = platform::make_pipe();
        // The second pipe is tried only if the first was made; otherwise it takes over the first
        // one's error, so that one test covers both.
        platform::Result<platform::Pipe> second = first ? platform::make_pipe() : first.error();
        if (!second) {
            java_error_log("process_start", "CreatePipe call failed; errno %d", second.error().number);
            return second.error();
        }
        to_child = std::move(*first);
        from_child = std::move(*second);
        command.input = to_child->read_end.number();
        command.output = from_child->write_end.number();
    }
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    if (!child) {
        java_error_log("process_start", "CreateProcess call failed; errno %d\ncommand_buf = '%s'", child.error().number,
                       text.c_str());
        return child;
    }
    if (!state.socket_mode) {
        // Only the runtime's ends are moved out. The child's ends are released with the local
        // pipes on return; if the runtime kept the write end of the JVM's output, its own reads
        // would never see the end of that stream.
        state.to_jvm = std::move(to_child->write_end);
        state.from_jvm = std::move(from_child->read_end);
    }
    return child;
}

/// Reads the version text that the JVM sends first.
bool version_matches(JvmByteSource& source) {
    char length_field[4];
    if (!source.read_exact(length_field)) {
        java_error_log("startJavaVMProcess", "Failed to receive %d bytes from the TarvVMProxy", 4);
        return false;
    }
    const auto length = load_big_endian<int32_t>(length_field);
    // Checked before the string is made, because a negative length turned into size_t would ask
    // for an enormous allocation.
    if (length < 0 || static_cast<size_t>(length) > kMaxCommandWord) {
        java_error_log("startJavaVMProcess", "Wrong TarvVMProxy version '%.*s', expected '%s'", 0, "",
                       std::string(kProxyVersion).c_str());
        return false;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (!source.read_exact(text)) {
        java_error_log("startJavaVMProcess", "Failed to receive %d bytes from the TarvVMProxy", length);
        return false;
    }
    if (text != kProxyVersion) {
        java_error_log("startJavaVMProcess", "Wrong TarvVMProxy version '%.*s', expected '%s'", length, text.c_str(),
                       std::string(kProxyVersion).c_str());
        return false;
    }
    return true;
}

/// After a failed start: the JVM that did start is not left behind.
int32_t start_failed(JavaBridge& state) {
    // On the paths that lead here running is still false, so this call neither sends "stop" nor
    // enters process_stop; the JVM is ended by the kill below instead.
    java_remove_queues();
    state.to_jvm = {};
    state.from_jvm = {};
    state.source.reset();
    if (state.jvm) {
        // The wait after the kill collects the exit status, so that no zombie process remains.
        state.jvm->kill();
        (void)state.jvm->wait();
        state.jvm.reset();
    }
    return kStartFailed;
}

int32_t startJavaVMProcess(JavaBridge& state) {
    std::variant<std::vector<std::string>, int> built = buildJavaVMOptions(state.options);
    // Nothing has been started or opened yet, so the code is returned without the clean-up of
    // start_failed.
    if (const int* failure = std::get_if<int>(&built)) return *failure;
    std::vector<std::string>& arguments = std::get<std::vector<std::string>>(built);
    java_trace("Starting the JavaVM as a seperate process using %s with options:\n",
               state.socket_mode ? "a socket" : "pipes");
    for (const std::string& option : arguments) java_trace("%s\n", option.c_str());
    platform::Descriptor listener;
    // The java launcher takes everything after the main class as the program's own arguments, so
    // JVM options must stand before this entry, and "-socket", the port and "-dbgjvmi" after it.
    arguments.emplace_back(kProxyClass);
    if (state.socket_mode) {
        // Listening begins before the JVM is started: its port is one of the JVM's arguments, and
        // the JVM can connect as soon as it runs.
        platform::Result<platform::Descriptor> listening = platform::listen_tcp(loopback(), 1);
        const platform::Result<platform::SocketAddress> at =
            listening ? platform::local_address_of(listening->number()) : listening.error();
        if (!at) {
            java_error_log("startJavaVMProcess", "Failed to create a listen socket; return value is %d, errno %d", -1,
                           at.error().number);
            return start_failed(state);
        }
        listener = std::move(*listening);
        bridge_debug("listen_socket=%d socket_port=%d errno=%d\n", listener.number(), at->port, 0);
        arguments.emplace_back("-socket");
        arguments.push_back(std::to_string(at->port));
    }
    if (debug_on(dbg::kJava)) arguments.emplace_back("-dbgjvmi");
    java_trace("Starting process '%s' with options:\n", "java");
    for (size_t index = 0; index < arguments.size(); ++index) {
        java_trace("%2d: %s\n", static_cast<int>(index + 1), arguments[index].c_str());
    }
    platform::Result<platform::ChildProcess> child = process_start(state, arguments);
    if (!child) {
        java_error_log("startJavaVMProcess", "process_start call failed; errno %d", child.error().number);
        return start_failed(state);
    }
    state.jvm = std::move(*child);
    if (state.socket_mode) {
        platform::Result<platform::Descriptor> connection = accept_jvm_connection(listener.number(), *state.jvm);
        // One connection is all that is needed, so the port is closed whether or not the accept
        // succeeded.
        listener = {};
        // The socket gets a second descriptor, so that to_jvm and from_jvm can each be closed on
        // their own, as with the two pipes.
        platform::Result<platform::Descriptor> reading =
            connection ? platform::duplicate(connection->number()) : connection.error();
        if (!reading) {
            java_error_log("startJavaVMProcess", "Failed to accept socket connection; return value is %d, errno %d", -1,
                           reading.error().number);
            return start_failed(state);
        }
        bridge_debug("sJavaVMSocket=%d\n", connection->number());
        // A command goes in several writes, which must not wait for the JVM's acknowledgements.
        (void)platform::set_no_delay(connection->number());
        state.to_jvm = std::move(*connection);
        state.from_jvm = std::move(*reading);
    }
    state.source = std::make_unique<DescriptorSource>(state.from_jvm.number());
    // Runs on the starting thread, before the listener exists, and through the same source the
    // listener will use. That source may already have buffered bytes beyond the version text, and
    // a second source would miss them.
    if (!version_matches(*state.source)) return start_failed(state);
    try {
        state.listener = std::thread(JVMListener, std::ref(*state.source));
    } catch (const std::system_error& failure) {
        java_error_log("startJavaVMProcess", "CreateThread call failed; errno %d", failure.code().value());
        return start_failed(state);
    }
    state.running = true;
    java_trace("JavaVM succesfully started\n");
    return 0;
}

/// Closes the stream to the JVM, waits for its end, and then for the listener's. The socket is shut down first, as
/// closing one of its two descriptors would not end it, and a JVM that was not sent "stop" would wait on.
void process_stop(JavaBridge& state) {
    platform::Status closed;
    {
        // Waits until a command that is being written is complete, so that the descriptor is not
        // closed in the middle of it.
        const std::lock_guard hold(state.write_lock);
        if (state.socket_mode && state.to_jvm) (void)platform::shut_down(state.to_jvm.number());
        closed = state.to_jvm.close();
    }
    int code = -1;
    // If the close failed, the JVM may not see the end of its input, so its exit is not waited for
    // and the code stays -1.
    if (closed && state.jvm) code = state.jvm->wait().code;
    // Comes before the source is released, because the listener reads through it. A thread can't
    // join itself, so this must not be reached from the listener thread.
    if (state.listener.joinable()) state.listener.join();
    state.from_jvm = {};
    state.source.reset();
    state.jvm.reset();
    bridge_debug("process_stop: exit status is %d\n", code);
    if (code < 0) java_trace("process_stop call failed\n");
}

}  // namespace

int32_t checkForJvmIsRunning() {
    JavaBridge& state = bridge();
    if (state.start_attempted) return state.start_result;
    state.start_attempted = true;
    java_trace("Trying to start JavaVM%s\n", " as a seperate process");
    create_java_queue_list_lock();
    // Copied once, so that the start and the stop agree on the mode even if the setting changes in
    // between.
    state.socket_mode = settings().jvmi2_use_socket != 0;
    if (const int32_t started = startJavaVMProcess(state); started < 0) {
        java_trace("Unable to start JavaVM - JVMI not available\n");
        java_error_log("checkForJvmIsRunning", "Unable to start the JavaVM - JVMI not available!");
        return state.start_result = started;
    }
    state.dispatch_queue = createJavaQueue(kNoProcess);
    if (!state.dispatch_queue || startJavaDispatchMethodListener(state.dispatch_queue->id) != 0) {
        java_error_log("startJavaVMProcess", "startJavaDispatchMethodListener call failed; errno %d", errno);
        java_remove_queues();
        // The JVM was running by now, so java_remove_queues has stopped it in the regular way; the
        // stored result makes later calls fail at once.
        return state.start_result = kStartFailed;
    }
    state.return_queue = createJavaQueue(kNoProcess);
    // Unlike the dispatch queue, this one is not essential: without it java_return_queue() gives
    // null, the failure is logged, and the start still counts as successful.
    if (!state.return_queue ||
        installTelvListenerOnJavaQueue(state.return_queue, kNoProcess, 0, JAVA_LISTEN_RESULTS) != 0) {
        if (state.return_queue) (void)destroyJavaQueue(state.return_queue);
        state.return_queue.reset();
        java_error_log("startJavaVMProcess",
                       "Failed to install listener to intercept return values of Java methods, return values not "
                       "checked.");
    }
    return state.start_result = 0;
}

void java_remove_queues() {
    JavaBridge& state = bridge();
    java_trace("Removing all Java queues\n");
    // The queues go while the JVM's stream is still open, and the pointers to them are dropped
    // before the JVM is told to stop.
    destroyJavaStructsOfProces(kNoProcess);
    state.dispatch_queue.reset();
    state.return_queue.reset();
    if (state.running) {
        // A failed "stop" is only traced, because process_stop closes the stream in any case.
        if (send_command({jvm_command("stop")}) != 0) java_trace("stopJavaVMProcess failed (errno %d)\n", errno);
        process_stop(state);
        state.running = false;
    }
    java_trace("Stop of JavaVM succeeded\n");
}

int startJavaDispatchMethodListener(int32_t queue) {
    java_trace("Starting DispatchMethodListener at java side\n");
    const int sent = send_command({jvm_queue_command("startDispatchMethodListener", queue)});
    if (sent != 0) java_trace("Starting DispatchMethodListener at java side FAILED (errno %d)\n", errno);
    return sent;
}

int jvmAddQueue(int32_t queue) {
    const int sent = send_command({jvm_queue_command("addQueue", queue)});
    if (sent != 0) java_trace("addQueue queueId %d failed (errno %d)\n", queue, errno);
    return sent;
}

int jvmRemoveQueue(int32_t queue) {
    const int sent = send_command({jvm_queue_command("removeQueue", queue)});
    if (sent != 0) java_trace("addQueue queueId %d failed (errno %d)\n", queue, errno);
    return sent;
}

int putJavaBucket(int32_t queue, const JavaBucket& bucket) {
    // Header and body go as parts of their own, which avoids joining them into one string.
    // Temporaries made for the arguments live until the call returns, so the views stay valid
    // during the writes.
    const int sent = send_command({jvm_bucket_command(queue, bucket), bucket.header, bucket.body});
    if (sent != 0) java_trace("putJavaBucket queueId %d failed (errno %d)\n", queue, errno);
    return sent;
}

bool jvm_has_gone() {
    return bridge().gone;
}

JavaQueuePtr java_dispatch_queue() {
    return bridge().dispatch_queue;
}

JavaQueuePtr java_return_queue() {
    return bridge().return_queue;
}

}  // namespace tarv::builtins
