// A small client of ours drives hollin over two pipes, as an external client would.
#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/state.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/dictionary/fixture.h"
#include "db/dictionary/table.h"
#include "env/users/password.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

// Builds protocol requests byte by byte, sends them to a hollin child process and checks the
// replies item by item. A request starts with its command letter and ends with ';'; a reply echoes
// the letter, then gives '!' and its items or '?' and an error. The reader stays in step only when
// a reply has been read to its ';' before the next one is awaited. The Hollin fixtures store and
// commit rows through the client of the test process, and hollin then reads them as a separate
// process. Later fixtures add an isolated network with peers for remote logons. Traces and
// captures are read after end(), when hollin has finished writing.
constexpr Compnr kCompany = 100;
using Values = std::vector<std::string>;

/// A request in the making.
class Request {
public:
    // The command letter comes first without a tag. Separators, markers and items then follow in
    // the order of the calls, and nothing checks that order, so a test can also build a request
    // that hollin refuses.
    explicit Request(char letter) : bytes_(1, letter) {}

    // Adds one bare byte, with no tag before it: a separator ',', a list mark ':' or '.', a
    // presence mark '+' or '-', or the second letter of an 'R' command.
    Request& byte(char c) {
        bytes_ += c;
        return *this;
    }
    // An integer item is the tag 'i' and four bytes, the most significant first. So integer(3)
    // adds 'i', 0, 0, 0, 3, and -1 goes out as four bytes 0xff through the unsigned cast.
    Request& integer(int32_t value) {
        bytes_ += 'i';
        return be(static_cast<uint32_t>(value));
    }
    /// Latin-1 text, as UTF-16 little-endian.
    Request& string(std::string_view text) {
        bytes_ += 's';
        // The count is an integer item of its own, tag included, and counts UTF-16 units, not
        // bytes. So string("ab") gives 's', 'i', 0, 0, 0, 2, 'a', 0, 'b', 0.
        integer(static_cast<int32_t>(text.size()));
        for (const char c : text) {
            bytes_ += c;
            bytes_ += '\0';
        }
        return *this;
    }
    // For text beyond Latin-1, which string() cannot express: each unit goes out low byte first.
    // U+4E2D becomes 0x2d, 0x4e, while the count before it still has its high byte first.
    Request& units(std::u16string_view text) {
        bytes_ += 's';
        integer(static_cast<int32_t>(text.size()));
        for (const char16_t unit : text) {
            bytes_ += static_cast<char>(unit & 0xff);
            bytes_ += static_cast<char>(unit >> 8);
        }
        return *this;
    }
    // Takes bytes as they stand, for items that are malformed on purpose, such as a string whose
    // count does not fit its text.
    Request& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    // Appends the terminator to a copy, so the request itself stays open: it can be extended or
    // sent again, and bytes() still gives it without ';'.
    std::string done() const { return bytes_ + ';'; }
    /// Without the terminator.
    const std::string& bytes() const { return bytes_; }

private:
    Request& be(uint32_t value) {
        // Shifts of 24, 16, 8 and 0 put the highest byte first; the shift binds before the mask,
        // so each step keeps eight bits. The value 514, 0x0202, gives the bytes 0, 0, 2, 2.
        for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>(value >> shift & 0xff);
        return *this;
    }
    std::string bytes_;
};

// The three items that follow '?' in a reply, in the order in which they are sent.
struct ErrorReply {
    std::string text;
    std::string state;
    int32_t code = 0;
};

/// hollin as a child of the test, over two pipes.
class HollinProcess {
public:
    // Starts hollin in the environment's root with its three standard streams redirected. Each
    // process gets an errors file of its own through the shared counter, so two that run side by
    // side in one test do not mix their messages.
    HollinProcess(const test::Environment& environment, std::vector<std::string> arguments = {},
                  std::vector<std::string> variables = {})
        : errors_path_(environment.path(formatted("hollin_errors_%d", ++count_))) {
        // Named from hollin's side: `to` carries requests to it, `from` carries replies back.
        // Mixing up the ends would leave both processes waiting to read.
        platform::Pipe to = std::move(*platform::make_pipe());
        platform::Pipe from = std::move(*platform::make_pipe());
        platform::Descriptor errors = std::move(
            *platform::open_file(errors_path_, {.access = platform::Access::kWrite, .create = true, .truncate = true}));
        platform::Result<platform::ChildProcess> child =
            platform::ChildProcess::start({.program = environment.path("bin/hollin"),
                                           .arguments = std::move(arguments),
                                           .variables = std::move(variables),
                                           .directory = environment.root(),
                                           .input = to.read_end.number(),
                                           .output = from.write_end.number(),
                                           .errors = errors.number()});
        EXPECT_TRUE(child);
        child_.emplace(std::move(*child));
        // Only the client's ends are kept. hollin's ends stay in the local pipes and go with them
        // when the constructor returns; a write end of the reply pipe held open here would keep a
        // reader from seeing the end of the stream when hollin exits.
        input_ = std::move(to.write_end);
        output_ = std::move(from.read_end);
    }
    // A test that throws out of a reading method never reaches end(). The child is then killed and
    // waited for here, so that it neither outlives the test nor stays behind as a zombie. After
    // end() the status is set and nothing is left to do.
    ~HollinProcess() {
        if (child_ && !status_) {
            child_->kill();
            child_->wait();
        }
    }

    int32_t id() const { return child_->id(); }
    // ASSERT_TRUE needs a function returning void and leaves only this one: after a failed write
    // the test records the failure and goes on to its next statement.
    void send(std::string_view bytes) { ASSERT_TRUE(platform::write_all(input_.number(), bytes)); }
    // Adds the terminator. To send a request without it, a test passes bytes() to the other
    // overload.
    void send(const Request& request) { send(request.done()); }
    void close_input() { input_ = platform::Descriptor(); }
    /// The client reads no more replies.
    void close_output() { output_ = platform::Descriptor(); }

    /// The exit code after the end of the input.
    int end() {
        // The input is closed before the wait because hollin serves until its input ends; waiting
        // first could block for ever. Storing the code tells the destructor that the child has
        // already been waited for.
        close_input();
        status_ = child_->wait().code;
        return *status_;
    }
    // An unreadable file counts as empty. While hollin still runs, this is only what it has
    // written so far.
    std::string errors() const { return platform::read_file(errors_path_).value_or(""); }
    /// What it writes up to its end.
    std::string rest() {
        std::string result;
        char buffer[4096];
        for (;;) {
            if (!platform::wait_readable(output_.number(), std::chrono::seconds(60))) return result;
            const platform::Result<size_t> got = platform::read_some(output_.number(), buffer);
            if (!got || *got == 0) return result;
            result.append(buffer, *got);
        }
    }

    // The reply.
    std::string bytes(size_t count) {
        // A pipe may deliver less than was asked for, so this loops until `count` bytes are there.
        // A count of 0, as for an empty string item, returns at once without touching the pipe.
        std::string result;
        while (result.size() < count) {
            // A reply that does not come within 60 seconds fails the test with hollin's own
            // messages instead of hanging. The exception leaves the test body, since everything
            // read after a gap would be out of step.
            if (!platform::wait_readable(output_.number(), std::chrono::seconds(60))) {
                ADD_FAILURE() << "no reply; errors: " << errors();
                throw std::runtime_error("no reply");
            }
            char buffer[4096];
            // Asks for no more than is still wanted. Bytes beyond `count` belong to the next item
            // and, with no buffer kept between calls, would be lost.
            const platform::Result<size_t> got = platform::read_some(
                output_.number(), std::span(buffer, std::min(sizeof buffer, count - result.size())));
            if (!got || *got == 0) throw std::runtime_error("reply ends; errors: " + errors());
            result.append(buffer, *got);
        }
        return result;
    }
    char byte() { return bytes(1)[0]; }
    void expect(char c) {
        const char got = byte();
        // Throws rather than records a failure, because after one wrong byte the items that follow
        // cannot be told apart. The mask keeps a negative char from printing as 0xffffff80 instead
        // of 0x80.
        if (got != c) throw std::runtime_error(formatted("expected '%c', got '%c' (0x%02x)", c, got, got & 0xff));
    }
    // Reads the tag, then four bytes. Where the tag is already consumed, as in value(), be(4) has
    // to be used instead, or the first byte of the number would be taken for a tag.
    int32_t integer() {
        expect('i');
        return static_cast<int32_t>(be(4));
    }
    // The 64-bit counterpart of integer(): tag 'l' and eight bytes, the highest first.
    int64_t long_item() {
        expect('l');
        return static_cast<int64_t>(be(8));
    }
    /// Latin-1 text.
    std::string string() {
        expect('s');
        const int32_t units = integer();
        const std::string utf16 = bytes(2 * static_cast<size_t>(units));
        std::string text;
        // Keeps the low byte of each unit and drops the high one, which is 0 for Latin-1. Six
        // bytes 'a', 0, 'b', 0, 'c', 0 give "abc"; a character above U+00FF would come out as its
        // low byte alone.
        for (size_t i = 0; i < utf16.size(); i += 2) text += utf16[i];
        return text;
    }
    bool boolean() {
        expect('b');
        // The value byte is 't' for true; any other byte reads as false without an error.
        return byte() == 't';
    }
    // Text, state and code follow each other without separators. The ';' is left unread because an
    // error can also stand in the middle of a reply, as in a Fetch that loses its driver.
    ErrorReply error_body() {
        ErrorReply reply;
        reply.text = string();
        reply.state = string();
        reply.code = integer();
        return reply;
    }
    /// The echo, the error reply and the terminator.
    ErrorReply error_reply(char letter) {
        // For commands whose reply is nothing but an error. An 'R' reply echoes two letters, so
        // its caller reads the 'R' first and passes the sub-command's letter here.
        expect(letter);
        expect('?');
        ErrorReply reply = error_body();
        expect(';');
        return reply;
    }
    /// The echo and '!'; the caller reads the rest.
    void ok(char letter) {
        expect(letter);
        const char marker = byte();
        // An unexpected error is read in full before the throw, so that the failure shows hollin's
        // state, code and text and not just a wrong marker.
        if (marker == '?') {
            const ErrorReply reply = error_body();
            throw std::runtime_error(
                formatted("error reply %s %d: %s", reply.state.c_str(), reply.code, reply.text.c_str()));
        }
        if (marker != '!') throw std::runtime_error(formatted("expected '!', got '%c'", marker));
    }
    /// The letters of a type.
    std::string type_letters() {
        std::string letters(1, byte());
        // An interval type has two letters, 't' and its unit, such as "td"; the other types have
        // one. A length after 's' or 'w', or the number after an array's 'a', is left to the
        // caller.
        if (letters == "t") letters += byte();
        return letters;
    }
    /// One value item, as text.
    std::string value() {
        const char tag = byte();
        switch (tag) {
            case '-': return "NULL";
            case 'i': {
                // The tag 'i' is gone by now, so the four bytes are read directly. In the string
                // case below the count still carries a tag of its own, and integer() is right
                // there.
                return std::to_string(static_cast<int32_t>(be(4)));
            }
            case 's': {
                const int32_t units = integer();
                const std::string utf16 = bytes(2 * static_cast<size_t>(units));
                std::string text;
                for (size_t i = 0; i < utf16.size(); i += 2) text += utf16[i];
                return text;
            }
            case 'r': {
                // A real travels as the eight bytes of its double, the highest first. They are
                // gathered as an integer and copied bit for bit; a conversion would turn the bit
                // pattern into a huge number.
                const uint64_t bits = be(8);
                double real = 0;
                std::memcpy(&real, &bits, sizeof real);
                return formatted("%g", real);
            }
            case 'd': {
                // Three tagged integers in the order year, month, day. The declarators of one
                // declaration are initialised from left to right, so the reads happen in that
                // order too.
                const int32_t year = integer(), month = integer(), day = integer();
                return formatted("%04d-%02d-%02d", year, month, day);
            }
            case 'u': return "u" + std::to_string(long_item());
            case 'w': {
                // Raw bytes have an integer item as length and appear as two hex digits each: the
                // bytes 0x0a, 0xff, 0, 0 become "0aff0000".
                const int32_t length = integer();
                std::string hex;
                for (const char c : bytes(static_cast<size_t>(length))) hex += formatted("%02x", c & 0xff);
                return hex;
            }
            case 'a': {
                // Each element has ':' before it, and the first byte that is not ':' closes the
                // list and is consumed. Every element leaves a blank behind it, so three sevens
                // give "[7 7 7 ]".
                std::string elements = "[";
                while (byte() == ':') elements += value() + " ";
                return elements + "]";
            }
            case 't': {
                const char unit = byte();
                // The unit byte decides the width: 'd' for days has a 32-bit item, otherwise
                // seconds follow as a 64-bit item. So three days read as "3d" and 93784 seconds as
                // "93784s".
                return unit == 'd' ? std::to_string(integer()) + "d" : std::to_string(long_item()) + "s";
            }
            default: throw std::runtime_error(formatted("unknown value tag 0x%02x", tag & 0xff));
        }
    }
    struct Batch {
        std::vector<Values> rows;
        bool end = false;
    };
    // Reads a Fetch reply that succeeds: rows, each a list of values, then ',', '!', the end flag
    // and ';'. A lost driver changes this layout, so the test for that case reads its reply by
    // hand.
    Batch fetch_reply() {
        expect('F');
        Batch batch;
        // Both lists work alike: ':' announces one more entry and any other byte closes the list.
        // A row is closed by its own mark, after which the outer loop reads the next row's mark. A
        // reply without rows leaves the batch empty.
        for (char marker; (marker = byte()) == ':';) {
            Values& row = batch.rows.emplace_back();
            for (char column; (column = byte()) == ':';) row.push_back(value());
        }
        expect(',');
        expect('!');
        batch.end = boolean();
        expect(';');
        return batch;
    }

private:
    uint64_t be(size_t count) {
        uint64_t value = 0;
        // Shifts the bytes in from the highest to the lowest. The cast to an unsigned byte
        // matters: a char such as 0xff would otherwise be sign-extended and set all the higher
        // bits.
        for (const char c : bytes(count)) value = value << 8 | static_cast<uint8_t>(c);
        return value;
    }

    // Shared by all the processes of the test program and never reset, so that no two of them
    // share an errors file name.
    static inline int count_ = 0;
    std::string errors_path_;
    std::optional<platform::ChildProcess> child_;
    // Set by end() alone; empty means that the child has yet to be waited for.
    std::optional<int> status_;
    platform::Descriptor input_;
    platform::Descriptor output_;
};

/// Tables that hollin's own driver library serves, with rows stored through the client of this process.
class Hollin : public DictionaryFixture {
protected:
    Hollin() {
        // The environment is prepared before the logon, and with it before any hollin process
        // starts. The pattern line sends all tables to the driver library; tests that want a
        // separate driver process write "db2" here later, before they start hollin.
        test::add_reference_counters(environment);
        environment.write("lib/tabledef6.2", "*:*:db2lib\n");
        client_state().no_references = true;
        EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
        trans_id_ = qdm_start_session("main");
    }
    // The client's state belongs to the test process, not to the fixture, so it is logged off here
    // before the next test's fixture logs on.
    ~Hollin() override { test::log_off_for_good(); }

    // Creates the table in the test's company and stores the rows in one transaction. A failed
    // assertion leaves only this method, so a caller sees the failure recorded but runs on without
    // the rows.
    void create(std::string_view name, const std::vector<Values>& rows) {
        const qpd_table& table = *qpd_get_table(name);
        // One buffer, filled with the table's defaults, serves all the rows. Columns for which no
        // value is given keep their defaults, but a row shorter than the one before it would keep
        // that row's values, so give all rows of a call the same length.
        std::vector<char> row(table.default_row.begin(), table.default_row.end());
        dbc_table_handle* handle = qdm_open(name, kCompany, Row(row).first(table.int_len), trans_id_);
        ASSERT_NE(handle, nullptr) << qdm_errno;
        int32_t argument = 0;
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
        for (const Values& values : rows) {
            // Values go by position into the stored columns: {"c1", "Dora", "1"} fills the first
            // three. Integers are parsed, and text is padded with blanks to the column's width,
            // which is why queries give "c1" back with four blanks behind it.
            for (size_t i = 0; i < values.size(); ++i) {
                const qpd_column& column = *table.stored_columns[i];
                if (is_integer_type(column.type)) {
                    put_integer(column.type, column.place(Row(row)), std::stoi(values[i]));
                } else {
                    put_text(column.place(Row(row)), values[i], ' ');
                }
            }
            ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
        }
        // hollin reads in another process with a transaction of its own, so the rows must be
        // committed before it looks for them.
        ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0) << qdm_errno;
        c_close_cursor_list(*handle);
    }

    /// Seven customers, of kinds 1 to 3.
    void customers() {
        create("tccom001", {{"c1", "Dora", "1"},
                            {"c2", "Emil", "2"},
                            {"c3", "Fritz", "1"},
                            {"c4", "Gerd", "3"},
                            {"c5", "Hanna", "2"},
                            {"c6", "Ines", "1"},
                            {"c7", "Jan", "1"}});
    }

    // Version 3 is the one that hollin accepts; version 2 is answered with an error. Empty options
    // mean a local environment.
    static Request init(std::string_view options = {}) { return Request('I').integer(3).byte(',').string(options); }

    /// Init, then a session; its id.
    int32_t connect(HollinProcess& hollin) {
        // Sends Init and reads past its four strings, whose values other tests check, then starts
        // a session without options. Each item has to be read although it is dropped, or the next
        // reply would begin in the middle of this one.
        hollin.send(init());
        hollin.ok('I');
        (void)hollin.string();
        hollin.expect(',');
        (void)hollin.string();
        hollin.expect(',');
        (void)hollin.string();
        hollin.expect(',');
        (void)hollin.string();
        hollin.expect(';');
        hollin.send(Request('S').string("client").byte(',').string(""));
        hollin.ok('S');
        const int32_t session = hollin.integer();
        hollin.expect(';');
        return session;
    }

    // Returns the statement's id, by which Describe, Execute and Fetch then name it. A refusal by
    // hollin throws from ok() with the error's text.
    int32_t prepare(HollinProcess& hollin, int32_t session, std::string_view text) {
        hollin.send(Request('P').integer(session).byte(',').string(text));
        hollin.ok('P');
        const int32_t id = hollin.integer();
        hollin.expect(';');
        return id;
    }

    /// Executes without parameters, in the test's company.
    static Request execute(int32_t statement) {
        // After the id come the parameter list, here closed at once by '.', then '+' with the
        // company, and '-' for the last optional integer, which is left out.
        return Request('E').integer(statement).byte(',').byte('.').byte(',').byte('+').integer(kCompany).byte(',').byte(
            '-');
    }

    // For commands whose success is only the echo, '!' and ';'. The echo is taken from the
    // request's first byte, so this does not suit 'R', whose reply echoes its sub-command as well.
    void simple(HollinProcess& hollin, const Request& request) {
        hollin.send(request);
        hollin.ok(request.bytes()[0]);
        hollin.expect(';');
    }

    // The transaction in which create() opens tables and commits their rows; hollin does not use
    // it.
    int32_t trans_id_ = 0;
};

TEST_F(Hollin, ServesEveryCommandFromInitToExit) {
    customers();
    HollinProcess hollin(environment);
    // The version may be asked for before Init, which most other commands need first.
    hollin.send(Request('V').integer(3));
    hollin.ok('V');
    EXPECT_THAT(hollin.string(), HasSubstr(" ( "));
    hollin.expect(';');

    hollin.send(init());
    hollin.ok('I');
    EXPECT_THAT(hollin.string(), HasSubstr(" ( "));
    hollin.expect(',');
    EXPECT_EQ(hollin.string().size(), 1u);
    hollin.expect(',');
    (void)hollin.string();
    hollin.expect(',');
    EXPECT_EQ(hollin.string(), "tarv");
    hollin.expect(';');

    hollin.send(Request('S').string("client").byte(',').string("OPTLOCALTIME=0"));
    hollin.ok('S');
    const int32_t session = hollin.integer();
    hollin.expect(';');
    EXPECT_GT(session, 0);

    const int32_t statement =
        prepare(hollin, session, "select cuno, name, kind from tccom001 where kind >= ? and name <> ? order by cuno");
    // Describe lists the result columns and then the parameters. A column is its name, its type
    // and a closing optional mark; only a string type carries '+' and a length, or '-' when the
    // length is open.
    hollin.send(Request('D').integer(statement));
    hollin.ok('D');
    std::vector<std::string> columns;
    while (hollin.byte() == ':') {
        std::string column = hollin.string();
        hollin.expect(',');
        const std::string type = hollin.type_letters();
        column += " " + type;
        if (type == "s") column += hollin.byte() == '+' ? " " + std::to_string(hollin.integer()) : " -";
        hollin.expect(',');
        hollin.expect('-');
        columns.push_back(column);
    }
    hollin.expect(',');
    std::vector<std::string> parameters;
    // Parameters come without names, and a string parameter has no length. The one compared with
    // the integer column is described as a real, which is why "r" and not "i" is expected below.
    while (hollin.byte() == ':') {
        const std::string type = hollin.type_letters();
        if (type == "s") hollin.expect('-');
        parameters.push_back(type);
    }
    hollin.expect(';');
    EXPECT_EQ(columns, (std::vector<std::string>{"cuno s 6", "name s 30", "kind i"}));
    EXPECT_EQ(parameters, (std::vector<std::string>{"r", "s"}));

    // Parameter 1 is given twice: its first value stays.
    hollin.send(Request('E')
                    .integer(statement)
                    .byte(',')
                    .byte(':')
                    .integer(1)
                    .byte(',')
                    .byte('+')
                    .string("Gerd")
                    .byte(':')
                    .integer(0)
                    .byte(',')
                    .byte('+')
                    .string("1")
                    .byte(':')
                    .integer(1)
                    .byte(',')
                    .byte('+')
                    .string("Dora")
                    .byte('.')
                    .byte(',')
                    .byte('+')
                    .integer(kCompany)
                    .byte(',')
                    .byte('+')
                    .integer(30));
    hollin.ok('E');
    hollin.expect(';');
    hollin.send(Request('F').integer(statement));
    // Six of the seven customers match, more than one Fetch brings, so two replies are joined
    // before the comparison. Only the second may announce the end.
    HollinProcess::Batch first = hollin.fetch_reply();
    hollin.send(Request('F').integer(statement));
    HollinProcess::Batch second = hollin.fetch_reply();
    EXPECT_FALSE(first.end);
    EXPECT_TRUE(second.end);
    first.rows.insert(first.rows.end(), second.rows.begin(), second.rows.end());
    // With kind >= 1 and name <> 'Gerd' all but c4 are left. Had the later value for parameter 1
    // won, c1 would be absent and c4 present. Text comes back padded to the column widths of 6 and
    // 30 that Describe gave.
    std::vector<Values> expected;
    for (const Values& row : std::vector<Values>{{"c1", "Dora", "1"},
                                                 {"c2", "Emil", "2"},
                                                 {"c3", "Fritz", "1"},
                                                 {"c5", "Hanna", "2"},
                                                 {"c6", "Ines", "1"},
                                                 {"c7", "Jan", "1"}})
        expected.push_back({formatted("%-6s", row[0].c_str()), formatted("%-30s", row[1].c_str()), row[2]});
    EXPECT_EQ(first.rows, expected);
    // The commands on the statement come before the one that stops its session.
    simple(hollin, Request('B').integer(statement));
    simple(hollin, Request('C').integer(statement));
    simple(hollin, Request('$').integer(session));

    // The dictionary: tcsls001's columns by their place in its array, less the counters, _compnr and _dlock; the
    // index columns are combined ones.
    hollin.send(Request('R').byte('T').string("tcsls001"));
    // A dictionary reply echoes both letters, 'R' and the sub-command, and the marker follows the
    // second. That is why 'R' is expected by itself before ok().
    hollin.expect('R');
    hollin.ok('T');
    std::vector<std::string> listed;
    std::map<std::string, int32_t> positions;
    while (hollin.byte() == ':') {
        const std::string name = hollin.string();
        hollin.expect(',');
        positions[name] = hollin.integer();
        hollin.expect(',');
        listed.push_back(name + (hollin.boolean() ? " combined" : ""));
    }
    hollin.expect(';');
    EXPECT_EQ(listed,
              (std::vector<std::string>{"_index1 combined", "_index2 combined", "cuno", "odat", "orno", "srep"}));
    // Each position is the column's place in the dictionary's array, the left-out columns keeping theirs.
    const qpd_table& sales = *qpd_get_table("tcsls001");
    for (const auto& [name, position] : positions) {
        // Positions come from hollin, so the range is checked before the index is used. The
        // assertion ends the test, as the lines after it index the same array.
        ASSERT_LT(static_cast<size_t>(position), sales.columns.size()) << name;
        EXPECT_EQ(sales.columns[static_cast<size_t>(position)].name_proper(), name);
    }
    // The mode byte's bits 2 to 4 and 5 to 7, of references whose actions differ.
    for (const char* name : {"srep", "cuno"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(positions.contains(name));
        const qpd_column& column = sales.columns[static_cast<size_t>(positions[name])];
        // References are found by the address of their column. This works because `column` refers
        // to the element in the dictionary's own array; a copy would match none of them.
        const auto reference = std::find_if(sales.from_refs.begin(), sales.from_refs.end(),
                                            [&](const qpd_ref_from& from) { return from.column == &column; });
        ASSERT_NE(reference, sales.from_refs.end());
        // The lowest byte holds both actions. For 76, binary 01001100, bits 2 to 4 give 76 / 4 % 8
        // = 3 and bits 5 to 7 give 76 / 32 = 2. Bits 0 and 1 are not sent.
        const int32_t mode = reference->flag.bits & 0xff;
        hollin.send(Request('R').byte('R').string("tcsls001").byte(',').integer(positions[name]));
        hollin.expect('R');
        hollin.ok('R');
        hollin.expect('+');
        EXPECT_EQ(hollin.string(), std::string(name) == "srep" ? "tccom002" : "tccom001");
        hollin.expect(',');
        EXPECT_EQ(hollin.string(), name);
        hollin.expect(',');
        EXPECT_EQ(hollin.integer(), mode / 4 % 8);
        hollin.expect(',');
        EXPECT_EQ(hollin.integer(), mode / 32);
        hollin.expect(';');
    }
    hollin.send(Request('R').byte('R').string("tcsls001").byte(',').integer(positions["odat"]));
    hollin.expect('R');
    hollin.ok('R');
    // A column that refers to no table is a success with '-', not an error.
    hollin.expect('-');
    hollin.expect(';');
    // For a combined column the reply lists the columns it is made of, in their order within the
    // index.
    hollin.send(Request('R').byte('C').string("tcsls001").byte(',').integer(positions["_index2"]));
    hollin.expect('R');
    hollin.ok('C');
    std::vector<std::string> children;
    while (hollin.byte() == ':') children.push_back(hollin.string());
    hollin.expect(';');
    EXPECT_EQ(children, (std::vector<std::string>{"cuno", "odat"}));

    simple(hollin, Request('X'));
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
    EXPECT_EQ(hollin.errors(), "");
}

TEST_F(Hollin, RefusedRequestsAreAnsweredAndServingGoesOn) {
    customers();
    HollinProcess hollin(environment);
    // Before Init there are no sessions to serve.
    hollin.send(Request('S').string("early").byte(',').string(""));
    // The refusal leaves hollin running, so the Init that follows on the same pipes succeeds.
    EXPECT_EQ(hollin.error_reply('S').code, 514);
    const int32_t session = connect(hollin);
    const int32_t statement = prepare(hollin, session, "select cuno from tccom001 where cuno = ?");

    struct Case {
        const char* what;
        Request request;
        const char* state;
        int32_t code;
        const char* text;
    };
    // Execute with one parameter value, written by `value`, in the test's company.
    const auto with_parameter = [](int32_t id, const std::function<void(Request&)>& value) {
        // Like execute(), but with one entry in the parameter list: ':', the index 0, ',' and '+'
        // before the value. The callback writes the value item itself, so a case can choose its
        // encoding.
        Request request('E');
        request.integer(id).byte(',').byte(':').integer(0).byte(',').byte('+');
        value(request);
        request.byte('.').byte(',').byte('+').integer(kCompany).byte(',').byte('-');
        return request;
    };
    const auto with_value = [&](std::u16string_view text) {
        return with_parameter(statement, [&](Request& request) { request.units(text); });
    };
    // Comparing with a date literal makes the parameter a date, so the text sent for it must
    // convert to one. With the date of the literal the condition holds for every row.
    const int32_t dated = prepare(hollin, session, "select cuno from tccom001 where DATE '2010-09-06' = ?");
    const auto with_date = [&](std::string_view text) {
        return with_parameter(dated, [&](Request& request) { request.string(text); });
    };
    const Case cases[] = {
        {"no table name", Request('R').byte('T').string("abc"), "42I04", 513, "Unknown table 'abc'"},
        {"unknown statement", Request('D').integer(999), "HY000", 514, "Unknown statement id 999"},
        {"unknown session", Request('P').integer(77).byte(',').string("select 1 from tccom001"), "HY000", 514,
         "Unknown session id 77"},
        {"column beyond the table", Request('R').byte('C').string("tccom001").byte(',').integer(999), "42S22", 514,
         "Invalid column number 999 for table 'tccom001'"},
        {"negative column", Request('R').byte('R').string("tccom001").byte(',').integer(-1), "42S22", 514,
         "Invalid column number -1 for table 'tccom001'"},
        {"unknown table", Request('R').byte('C').string("nothere1").byte(',').integer(0), "42I04", 513,
         "Unknown table 'nothere1'"},
        {"a date that does not exist", with_date("2010-02-30"), "42I24", 205, "Invalid date value '2010-02-30'"},
        {"a date without digits", with_date("none"), "42I24", 205, "Invalid date value 'none'"},
        {"a character that the store lacks", with_value(u"\u4e2d"), "22000", 205,
         "Conversion from utf16 to TSS failed"},
        {"an unknown protocol version", Request('V').integer(2), "08004", 514, "Invalid protocol version 2"},
    };
    // All cases go to one process. Each refusal is read through its ';', so a reply that was too
    // long or too short would show up in the next case.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        hollin.send(test.request);
        const char letter = test.request.bytes()[0];
        if (letter == 'R') hollin.expect('R');
        const ErrorReply reply = hollin.error_reply(letter == 'R' ? test.request.bytes()[1] : letter);
        EXPECT_EQ(reply.state, test.state);
        EXPECT_EQ(reply.code, test.code);
        EXPECT_EQ(reply.text, test.text);
    }
    // The date that exists binds.
    hollin.send(with_date("2010-09-06"));
    hollin.ok('E');
    hollin.expect(';');
    hollin.send(Request('F').integer(dated));
    // All seven customers match, and the first Fetch brings five of them.
    EXPECT_EQ(hollin.fetch_reply().rows.size(), 5u);
    simple(hollin, Request('X'));
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
}

TEST_F(Hollin, InputThatBreaksTheProtocolEndsServingWithExitCodeOne) {
    customers();
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Cases hold plain bytes, as several are no valid request. The length 7 given with the first
    // is needed because the text contains zero bytes, at which a plain literal would end. The
    // bytes 0x40, 0, 0, 0 are the count 1073741824, and four bytes 0xff are -1.
    const Case cases[] = {
        {"a wrong tag", std::string("Vx\0\0\0\3;", 7), "expected an integer item"},
        {"a wrong separator", Request('S').string("a").byte(';').string("").done(), "expected ','"},
        {"a cut item", Request('V').bytes() + "i\0\0", "End of input inside the request of command 'V'"},
        {"a count of 2^30",
         Request('P').integer(1).byte(',').raw("si").raw(std::string("\x40\0\0\0", 4)).raw("ab").bytes(),
         "a string item of 1073741824 units"},
        {"a negative count", Request('P').integer(1).byte(',').raw("si").raw("\xff\xff\xff\xff").done(),
         "a string item of -1 units"},
        {"an unknown letter", "Q;", "Unknown command 'Q'"},
        {"an unknown sub-command", Request('R').byte('Z').string("tccom001").done(),
         "api exception while executing command 'R'"},
        {"a wrong terminator", Request('V').integer(3).bytes() + "!", "does not end with ';'"},
        {"an optional marker that is neither", Request('E').integer(1).byte(',').byte('.').byte(',').byte('x').done(),
         "expected '-' or '+'"},
    };
    // Another client's process serves on meanwhile.
    HollinProcess other(environment);
    const int32_t session = connect(other);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case ends its process, so each gets a new one. end() also closes the input, which
        // is what makes the cut requests reach the end of the stream.
        HollinProcess hollin(environment);
        hollin.send(test.bytes);
        EXPECT_EQ(hollin.end(), 1);
        EXPECT_THAT(hollin.errors(), HasSubstr(test.message));
        // The particular message and this general line both go to the errors stream; the exit code
        // 1 tells the same to a caller that reads neither.
        EXPECT_THAT(hollin.errors(), HasSubstr("Error: Processing of commands failed\n"));
    }
    const int32_t statement = prepare(other, session, "select cuno from tccom001 order by cuno");
    simple(other, execute(statement));
    other.send(Request('F').integer(statement));
    EXPECT_EQ(other.fetch_reply().rows.size(), 5u);
    // Ends without an Exit command, which still counts as a normal end.
    EXPECT_EQ(other.end(), 0) << other.errors();
}

// Without a company number, Execute runs in the user's company, which QRV_COMPNR sets; the options of a session choose
// its prepare mode.
TEST_F(Hollin, AnExecuteWithoutACompanyRunsInTheUsersOne) {
    customers();
    const std::string trace = environment.path("modes.trace");
    // The variable names company 100, the one in which the rows are stored; in any other company
    // the Execute below would not find them.
    HollinProcess hollin(environment, {"-t", trace}, {"QRV_COMPNR=100"});
    (void)connect(hollin);
    std::vector<int32_t> sessions;
    for (const char* options : {"OPTLOCALTIME=1", "OPTLOCALTIME=0", "OPTLOCALTIME=x"}) {
        hollin.send(Request('S').string("client").byte(',').string(options));
        hollin.ok('S');
        sessions.push_back(hollin.integer());
        hollin.expect(';');
    }
    const int32_t statement = prepare(hollin, sessions.back(), "select cuno from tccom001 order by cuno");
    // Here '-' stands where execute() gives '+' and the company, which leaves the choice to
    // hollin.
    simple(hollin, Request('E').integer(statement).byte(',').byte('.').byte(',').byte('-').byte(',').byte('-'));
    hollin.send(Request('F').integer(statement));
    const HollinProcess::Batch batch = hollin.fetch_reply();
    EXPECT_EQ(batch.rows.size(), 5u);
    EXPECT_EQ(batch.rows.front(), (Values{formatted("%-6s", "c1")}));
    // A stopped session keeps its entry: Prepare reaches the statement, and what it answers is the statement's.
    simple(hollin, Request('$').integer(sessions.front()));
    hollin.send(Request('P').integer(sessions.front()).byte(',').string("select cuno from tccom001"));
    hollin.expect('P');
    // Either answer is accepted as long as the session's id is still known. Both are read up to
    // the shared ';' so that the next reply starts in step. A new statement gets a higher id than
    // the earlier one.
    if (const char marker = hollin.byte(); marker == '?') {
        const ErrorReply refused = hollin.error_body();
        EXPECT_THAT(refused.text, Not(HasSubstr("Unknown session id")));
    } else {
        EXPECT_EQ(marker, '!');
        EXPECT_GT(hollin.integer(), statement);
    }
    hollin.expect(';');
    hollin.send(Request('R').byte('T').string("tccom001"));
    hollin.expect('R');
    hollin.ok('T');
    // The names do not matter here, but the list has to be read to its end before Exit can be
    // answered in step.
    while (hollin.byte() == ':') {
        (void)hollin.string();
        hollin.expect(',');
        (void)hollin.integer();
        hollin.expect(',');
        (void)hollin.boolean();
    }
    hollin.expect(';');
    simple(hollin, Request('X'));
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
    const std::string traced = platform::read_file(trace).value_or("");
    // Only the first session asks for local time. The second and third give the same mode, so "x"
    // is treated like "0"; the two modes differ in the single bit 256, as 976 - 720 shows.
    for (size_t i = 0; i < sessions.size(); ++i)
        EXPECT_THAT(traced, HasSubstr(formatted("session %d prepareMode %d\n", sessions[i], i == 0 ? 720 : 976)));
    // Each command opens and closes its lines of the trace.
    for (const char* command : {"Init", "StartSession", "Prepare", "Execute", "Fetch", "StopSession", "RDIFunction"})
        EXPECT_THAT(traced, HasSubstr(formatted("Command %s()\n", command)));
    EXPECT_THAT(traced, HasSubstr("\nCommand StartSession() returns successfully\n"));
    EXPECT_THAT(traced, HasSubstr("Command Exit()\n"));
    EXPECT_THAT(traced, HasSubstr("Sub-command RDITableColumns()\n >c:'T' tableName: 'tccom001'\n"));
    EXPECT_THAT(traced, HasSubstr("\nSub-command RDITableColumns() returns successfully\n"));
}

// The batch of a Fetch is the resource rds_full of hollin's own resource file.
TEST_F(Hollin, AFetchSendsTheBatchThatItsResourceFileSets) {
    customers();
    // Written before the process starts, which takes its batch size from it.
    environment.write("lib/defaults/db_resource.hollin", "rds_full:3\n");
    HollinProcess hollin(environment);
    const int32_t session = connect(hollin);
    const int32_t statement = prepare(hollin, session, "select cuno from tccom001 order by cuno");
    simple(hollin, execute(statement));
    std::vector<std::pair<size_t, bool>> batches;
    for (int i = 0; i < 4; ++i) {
        hollin.send(Request('F').integer(statement));
        const HollinProcess::Batch batch = hollin.fetch_reply();
        batches.emplace_back(batch.rows.size(), batch.end);
    }
    // Seven rows in batches of three make 3, 3 and 1. The end is told with the last row and not by
    // an extra empty batch, and a Fetch after the end is answered with no rows and the end flag
    // again.
    EXPECT_EQ(batches, (std::vector<std::pair<size_t, bool>>{{3, false}, {3, false}, {1, true}, {0, true}}));
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
}

// The end of the input after Exit shuts down a second time; the client stays logged on after a logoff, so the second
// one succeeds too.
TEST_F(Hollin, AnExitWithoutItsTerminatorShutsDownTwiceQuietly) {
    HollinProcess hollin(environment);
    const int32_t session = connect(hollin);
    (void)prepare(hollin, session, "select cuno from tccom001");
    // Sent without ';'. The complete reply, its own ';' included, arrives before hollin has seen
    // the request's terminator, and end() then closes the input in its place.
    hollin.send(Request('X').bytes());
    hollin.ok('X');
    hollin.expect(';');
    EXPECT_EQ(hollin.end(), 0);
    EXPECT_EQ(hollin.errors(), "");
}

// A reply that cannot be written, as to a client that has stopped reading, ends serving as an IO error.
TEST_F(Hollin, AClientThatStopsReadingEndsServingWithAnIoError) {
    HollinProcess hollin(environment);
    // Closed before the request is sent. Otherwise the short reply would fit into the pipe's
    // buffer and the write would succeed though nobody reads it.
    hollin.close_output();
    hollin.send(Request('V').integer(3));
    EXPECT_EQ(hollin.end(), 1);
    EXPECT_THAT(hollin.errors(), HasSubstr("fflush: feof = 0, ferror = 1\n"));
    EXPECT_THAT(hollin.errors(), HasSubstr("hollin: IO exception while executing command 'V'\n"
                                           "Error: Processing of commands failed\n"));
}

TEST_F(Hollin, TheEndOfInputBetweenRequestsEndsNormally) {
    // Input that ends before its first byte makes no copy of it.
    const std::string capture = environment.path("capture.in");
    // The process gets its end of input as its first event: nothing is sent before end(). A
    // capture file that existed afterwards, even an empty one, would fail the check below.
    HollinProcess empty(environment, {}, {"HOLLIN_CAPTURE_INPUT=" + capture});
    EXPECT_EQ(empty.end(), 0) << empty.errors();
    EXPECT_FALSE(platform::file_status(capture));

    HollinProcess hollin(environment);
    hollin.send(Request('V').integer(3));
    hollin.ok('V');
    (void)hollin.string();
    hollin.expect(';');
    EXPECT_EQ(hollin.end(), 0);
    EXPECT_EQ(hollin.errors(), "");
}

TEST_F(Hollin, ConnectionOptionsAreCheckedBeforeAnyConnection) {
    // The options that pass reach for a host: in a network of its own, none is found.
    ASSERT_TRUE(test::isolate_network());
    HollinProcess hollin(environment);
    struct Case {
        std::string options;
        const char* state;
        int32_t code;
        const char* text;
    };
    // Code 514 marks options that are refused as such, 522 a connection that was tried and failed.
    // In the last case the host is 'h;2' because the later entry wins, the doubled quote stands
    // for one quote, and the three characters of the password appear as eight stars.
    const Case cases[] = {
        {"QRV_HOSTNAME=h", "08001", 514,
         "None of the parameters QRV_HOSTNAME, QRV_OSUSER, QRV_OSPASSWORD, QRV_SSOCREDENTIALS, QRV_PROTOCOL and "
         "QRV_PORT may be set if the parameter QRV is not set."},
        {"QRV=/x;QRV_PROTOCOL=Rexec;QRV_HOSTNAME=h", "08004", 514,
         "Invalid protocol 'Rexec' specified for parameter QRV_PROTOCOL; valid values are 'rexec', 'tarvlogin' and "
         "'sspi'."},
        {"QRV=/x", "08004", 514,
         "If the parameter QRV is specified then also the parameter QRV_HOSTNAME must be specified."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_OSUSER=u;QRV_OSPASSWORD=p;QRV_PORT=512", "08004", 514,
         "The rexec protocol uses port number 512, which can not be overridden with the QRV_PORT parameter."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_OSUSER=u", "08004", 514,
         "With the rexec protocol the QRV_OSUSER and QRV_OSPASSWORD parameters must be specified."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_PROTOCOL=sspi;QRV_OSUSER=u", "08004", 514,
         "With the sspi protocol the QRV_OSUSER and QRV_OSPASSWORD parameters must not be specified."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_PROTOCOL=tarvlogin;QRV_OSUSER=u", "08004", 514,
         "With the tarvlogin protocol either both the QRV_OSUSER and QRV_OSPASSWORD parameters or the "
         "QRV_SSOCREDENTIALS parameter must be specified."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_SSOCREDENTIALS=TGT:x;QRV_CAS=c", "08004", 514,
         "The QRV_SSOCREDENTIALS parameter is malformed; it must start with 'PGT:'."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_SSOCREDENTIALS=PGT:x;QRV_PROTOCOL=sspi;QRV_CAS=c", "08004", 514,
         "With the sspi protocol the parameter QRV_SSOCREDENTIALS may not be set."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_SSOCREDENTIALS=PGT:x;QRV_OSUSER=u", "08004", 514,
         "With the QRV_SSOCREDENTIALS parameter specified, neither the QRV_OSUSER parameter nor the QRV_OSPASSWORD "
         "parameter may be set."},
        {"QRV=/x;QRV_HOSTNAME=h;QRV_SSOCREDENTIALS=PGT:x", "08004", 514,
         "With the QRV_SSOCREDENTIALS parameter specified, the QRV_CAS parameter must be specified."},
        {"QRV=/x;QRV_HOSTNAME=" + std::string(128, 'h') + ";QRV_OSUSER=u;QRV_OSPASSWORD=p", "08001", 514,
         "Invalid connection parameters specified; invalid hostname"},
        // Names ignore case, a quoted value keeps its ';', and the last entry of a name counts.
        {"qrv='/a;b';QRV_HOSTNAME=h;QRV_HOSTNAME='h;2';QRV_OSUSER=u;QRV_OSPASSWORD='p''w'", "08001", 522,
         "Connection failure (unknown host 'h;2'); could not connect to remote qrv '/a;b' with connection parameters:  "
         "QRV_HOSTNAME='h;2' QRV_OSUSER='u' QRV_OSPASSWORD='********'"},
    };
    // One process answers all the cases: a refused Init leaves it ready for another one.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        hollin.send(init(test.options));
        const ErrorReply reply = hollin.error_reply('I');
        EXPECT_EQ(reply.state, test.state);
        EXPECT_EQ(reply.code, test.code);
        EXPECT_EQ(reply.text, test.text);
    }
    // The version is checked before the options are parsed.
    hollin.send(Request('I').integer(2).byte(',').string("=;=;'"));
    EXPECT_EQ(hollin.error_reply('I').text, "Invalid protocol version 2");
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
}

TEST_F(Hollin, NeitherThePasswordNorTheTicketReachesTheTraceOrTheCaptures) {
    // The logons reach for hosts that are not in a network of its own.
    ASSERT_TRUE(test::isolate_network());
    const std::string trace = environment.path("hollin.trace");
    const std::string input = environment.path("capture.in");
    const std::string output = environment.path("capture.out");
    // A copy that was there and could be read by others is for the owner alone from now on.
    environment.write("capture.out", "old");
    ASSERT_TRUE(platform::set_permissions(output, 0644));
    HollinProcess hollin(environment, {"-t", trace},
                         {"HOLLIN_CAPTURE_INPUT=" + input, "HOLLIN_CAPTURE_OUTPUT=" + output});
    // The spellings put a separator, a quote or a blank into or next to the password, or leave out
    // the remote environment. Their common tail is what the checks look for, so a password cut in
    // two at ';' or '=' would be found by its second half.
    const std::vector<std::string> attempts = {
        "QRV=/x;QRV_HOSTNAME=h;QRV_OSUSER=u;QRV_OSPASSWORD=Sesame17",
        "QRV=/x;QRV_HOSTNAME=h;QRV_OSUSER=u;qrv_ospassword='Ses;ame17' ",
        "QRV=/x;QRV_HOSTNAME=h;QRV_OSUSER=u;QRV_OSPASSWORD=Ses=ame17;QRV_PORT=1",
        "QRV=/x;QRV_HOSTNAME=h;QRV_SSOCREDENTIALS=PGT:TicketXyz;QRV_CAS=https://cas",
        "QRV_OSPASSWORD=Sesame17",
    };
    for (const std::string& options : attempts) {
        hollin.send(init(options));
        const ErrorReply reply = hollin.error_reply('I');
        EXPECT_THAT(reply.text, Not(HasSubstr("ame17")));
        EXPECT_THAT(reply.text, Not(HasSubstr("Ticket")));
    }
    // A successful Init at the end gives the replay below something to succeed with.
    hollin.send(init());
    hollin.ok('I');
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();

    // Strings travel as UTF-16, so a secret in a capture would have a zero byte after each
    // character and a search for the plain text would miss it.
    const auto utf16 = [](std::string_view text) {
        std::string bytes;
        for (const char c : text) bytes += std::string{c, '\0'};
        return bytes;
    };
    // The empty name stands for the environment's logs, which are gathered by a call and not read
    // from one file.
    for (const std::string& file : {trace, input, output, std::string()}) {
        SCOPED_TRACE(file);
        const std::string contents = file.empty() ? environment.logs() : platform::read_file(file).value_or("");
        // An empty trace or capture would pass the checks for absent secrets without proving
        // anything, so the files must have contents.
        EXPECT_TRUE(file.empty() || !contents.empty());
        for (const char* secret : {"ame17", "Ticket"}) {
            EXPECT_THAT(contents, Not(HasSubstr(secret)));
            EXPECT_THAT(contents, Not(HasSubstr(utf16(secret))));
        }
    }
    // The masks show that the options were traced and only their values replaced.
    EXPECT_THAT(platform::read_file(trace).value_or(""), HasSubstr("QRV_OSPASSWORD=********"));
    EXPECT_THAT(platform::read_file(trace).value_or(""), HasSubstr("key=<QRV_SSOCREDENTIALS> value=<PGT:********>"));
    for (const std::string& file : {input, output}) EXPECT_EQ(platform::file_status(file)->mode & 0777, 0600u);

    // The input's copy is itself a stream that hollin serves.
    const test::ProgramResult replay = environment.run("hollin", {"-i", input});
    EXPECT_EQ(replay.status, 0) << replay.errors;
    EXPECT_THAT(replay.output, HasSubstr(std::string("I!")));
}

TEST_F(Hollin, ADriverThatGoesAwayIsToldToTheClientAndServingGoesOn) {
    customers();
    // The test process has logged on and stored its rows through the library by now; only hollin,
    // started afterwards, uses the driver named here.
    environment.write("lib/tabledef6.2", "*:*:db2\n");
    HollinProcess hollin(environment);
    const int32_t session = connect(hollin);
    const int32_t statement = prepare(hollin, session, "select cuno from tccom001 order by cuno");
    simple(hollin, execute(statement));
    // Linux lists the children of a process's main thread in this file as numbers separated by
    // blanks. The text is read as one number, so the test counts on a single child, the driver, at
    // this point.
    const std::string children =
        platform::read_file(formatted("/proc/%d/task/%d/children", hollin.id(), hollin.id())).value_or("");
    ASSERT_FALSE(trim(children).empty());
    ASSERT_EQ(::kill(parse_integer<int32_t>(trim(children)).value(), SIGKILL), 0);

    // The loss is told inside the Fetch reply, whose row list it closes; the reply then goes on to its own end.
    hollin.send(Request('F').integer(statement));
    hollin.expect('F');
    hollin.expect('.');
    hollin.expect(',');
    hollin.expect('?');
    const ErrorReply loss = hollin.error_body();
    EXPECT_EQ(loss.text, "Connection failure; lost connection with database driver");
    // The loss has a fixed state and code. The second error in the same reply is only required to
    // have a code other than 0, since its wording is not what this test is about.
    EXPECT_EQ(loss.state, "08006");
    EXPECT_EQ(loss.code, 522);
    hollin.expect(';');
    hollin.expect('.');
    hollin.expect(',');
    hollin.expect('?');
    EXPECT_NE(hollin.error_body().code, 0);
    hollin.expect(';');
    // What needs the driver fails; the rest is served.
    hollin.send(execute(statement));
    const ErrorReply again = hollin.error_reply('E');
    // A state has five characters; which one it is stays open, as the driver is gone and several
    // failures are possible.
    EXPECT_EQ(again.state.size(), 5u) << again.text;
    hollin.send(Request('V').integer(3));
    hollin.ok('V');
    (void)hollin.string();
    hollin.expect(';');
    simple(hollin, Request('X'));
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
}

TEST_F(Hollin, OptionsAreReadAsTheUsageSays) {
    const test::ProgramResult usage = environment.run("hollin", {"-u"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_THAT(usage.output, testing::StartsWith("Usage hollin [options]\n  -h <directory>  use <directory>"));
    const test::ProgramResult invalid = environment.run("hollin", {"-q"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.errors, "hollin: Invalid option 'q'\n");
    // An option that lacks its value is reported just like an unknown one.
    const test::ProgramResult missing = environment.run("hollin", {"-t"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "hollin: Invalid option 't'\n");
    const test::ProgramResult version = environment.run("hollin", {"-v", "-u"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.output, HasSubstr("Usage hollin"));
    // A missing input file leaves standard input in use; replies go to the -o file.
    const std::string replies = environment.path("replies");
    // The last argument is standard input: a version request and an Exit. Both are answered
    // although the -i file does not exist, and the answers go to the -o file.
    const test::ProgramResult served = environment.run("hollin", {"-i", environment.path("none"), "-o", replies},
                                                       Request('V').integer(3).done() + "X;");
    EXPECT_EQ(served.status, 0);
    EXPECT_THAT(served.errors, HasSubstr("Error: Cannot open file '" + environment.path("none") + "'"));
    EXPECT_THAT(platform::read_file(replies).value_or(""), testing::EndsWith("X!;"));
    // An output file that cannot be opened ends the run with 1, unlike an input file, which has
    // standard input to fall back on.
    const test::ProgramResult unwritable = environment.run("hollin", {"-o", environment.path("none/x")}, "X;");
    EXPECT_EQ(unwritable.status, 1);
}

TEST_F(Hollin, ValuesOfEveryTypeTravelAsTheirItems) {
    // One row each: the literals are selected from a table, so its row count is the number of
    // result rows. In tctst001 only the first column is given a value, and the others show their
    // defaults.
    create("tccom002", {{"s1", "Anna"}});
    create("tctst001", {{"1"}});
    HollinProcess hollin(environment);

    const int32_t session = connect(hollin);
    const int32_t literals = prepare(hollin, session,
                                     "select 7, 2.5, 'ab', DATE '2020-01-02', TIMESTAMP '2001-02-03 04:05:06', "
                                     "INTERVAL '3' DAY, INTERVAL '93784' SECOND, CASE WHEN 1 = 0 THEN 1 END "
                                     "from tccom002 where srep = 's1'");
    simple(hollin, execute(literals));
    hollin.send(Request('F').integer(literals));
    HollinProcess::Batch batch = hollin.fetch_reply();
    EXPECT_TRUE(batch.end);
    // The time stamp is 981173106 seconds after the start of 1970 in UTC. The interval of 93784
    // seconds is one day, two hours, three minutes and four seconds, and is not split into units.
    // A CASE without a matching branch gives NULL.
    EXPECT_EQ(batch.rows,
              (std::vector<Values>{{"7", "2.5", "ab", "2020-01-02", "u981173106", "3d", "93784s", "NULL"}}));

    // Day 0 is no date, time stamp 0 is one; an array is a list of its elements.
    const int32_t stored = prepare(hollin, session, "select \"date\", \"time\", \"raw\", shorts from tctst001");
    hollin.send(Request('D').integer(stored));
    hollin.ok('D');
    std::vector<std::string> types;
    while (hollin.byte() == ':') {
        (void)hollin.string();
        hollin.expect(',');
        std::string type;
        // An array's type has an integer between 'a' and the element's type. Here it is 3, and the
        // value fetched below has three elements.
        if (const char first = hollin.byte(); first == 'a') {
            const int32_t depth = hollin.integer();
            type = "a" + std::to_string(depth) + hollin.type_letters();
        } else {
            type = first;
            if (first == 't') type += hollin.byte();
        }
        // Raw bytes carry an optional length as strings do: "w4" goes with a value of four bytes,
        // eight hex digits.
        if (type == "w") type += hollin.byte() == '+' ? std::to_string(hollin.integer()) : "-";
        hollin.expect(',');
        hollin.expect('-');
        types.push_back(type);
    }
    hollin.expect(',');
    // The statement has no parameters, so their list is closed at once.
    hollin.expect('.');
    hollin.expect(';');
    EXPECT_EQ(types, (std::vector<std::string>{"d", "u", "w4", "a3i"}));
    simple(hollin, execute(stored));
    hollin.send(Request('F').integer(stored));
    batch = hollin.fetch_reply();
    EXPECT_EQ(batch.rows, (std::vector<Values>{{"NULL", "u0", "0aff0000", "[7 7 7 ]"}}));

    // In local-time mode a time stamp goes out as the wall-clock seconds of the zone.
    hollin.send(Request('S').string("local").byte(',').string("OPTLOCALTIME=1"));
    hollin.ok('S');
    const int32_t local = hollin.integer();
    hollin.expect(';');
    const int32_t stamp =
        prepare(hollin, local, "select TIMESTAMP '2001-02-03 04:05:06' from tccom002 where srep = 's1'");
    simple(hollin, execute(stamp));
    hollin.send(Request('F').integer(stamp));
    batch = hollin.fetch_reply();
    ASSERT_EQ(batch.rows.size(), 1u);
    // The same number as the session without local time gave for this literal.
    EXPECT_EQ(batch.rows[0][0], "u981173106");
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();
}

// The password of the test account on host A. With the two tickets below it forms the list of
// secrets that expect_no_secret() looks for, so a logon that uses another secret has to extend
// that list.
constexpr const char* kAccountPassword = "Sesame-4711";
// Options carry it behind the prefix "PGT:", which hollin demands and which is not part of the
// ticket.
constexpr const char* kGrantingTicket = "PGT-3-granting-secret";
// What the CAS peer hands out in exchange for the granting ticket; hollin passes it on to the
// daemon.
constexpr const char* kProxyTicket = "PT-5-ticket-secret";

/// The same environment as host A, served by a login daemon as an account of the test's own, with a CAS server that
/// grants proxy tickets and validates them for the daemon.
class HollinOnHostA : public Hollin {
protected:
    void SetUp() override {
        // The network comes first: the peers and the daemon started below listen in it, and the
        // fixed port 7150 cannot clash with another program's there.
        ASSERT_TRUE(test::isolate_network());
        cas.emplace(test::system_python(),
                    std::vector<std::string>{test::peer_script("http_peer.py"), environment.path("peer"),
                                             environment.path("cas.log")},
                    environment.path("cas.errors"));
        ASSERT_NE(cas->port(), 0);
        // The address is known only once the peer runs, and the files below that name the CAS
        // server need it. A request for /files/cas/proxy is answered from peer/cas/proxy, so a
        // test can change an answer by writing the file anew.
        cas_url = "http://" + cas->address() + "/files/cas";
        environment.write("peer/cas/proxy", std::string("<cas:serviceResponse xmlns:cas='c'><cas:proxySuccess>") +
                                                "<cas:proxyTicket>" + kProxyTicket +
                                                "</cas:proxyTicket></cas:proxySuccess></cas:serviceResponse>");
        environment.write("peer/cas/proxyValidate",
                          "<cas:serviceResponse xmlns:cas='c'><cas:authenticationSuccess><cas:user>jdoe</cas:user>"
                          "</cas:authenticationSuccess></cas:serviceResponse>\n");
        // Sign-on users run as the account "remote" with the test account's password. The file
        // sjdoe maps the sign-on name to the product user jdoe_app, and the permissions file lets
        // that account act for the name; both use the same CAS address.
        environment.write("lib/sso_config", "sso_location: " + cas_url + "\ngeneric_user: remote\ngu_passwd: " +
                                                user_pwd_encrypt(kAccountPassword, kCryptS1).text + "\n");
        environment.write("lib/user/sso/sjdoe", "tarvuser: jdoe_app\nunixuser: remote\n");
        environment.write("security/sso_permissions.xml",
                          "<SingleSignOn><impersonations sso_location=\"" + cas_url +
                              "\"><impersonation os_user=\"remote\"><sso_user name=\"jdoe\"/></impersonation>"
                              "</impersonations></SingleSignOn>\n");
        // The accounts and the daemon start after the sign-on files are in place.
        world.emplace(environment, std::vector<test::TestAccount>{{.password = kAccountPassword}});
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150, .debug = true}, "A", 7150))
            << world->daemon_output();
        // Drivers run as processes of their own from here on, so that a remote logon has processes
        // on host A that the tests can count.
        environment.write("lib/tabledef6.2", "*:*:db2\n");
        // The product users of a logon on host A: the account, and whom the sign-on names.
        for (const char* user : {"remote", "jdoe_app"})
            environment.write(std::string("lib/user/u") + user, environment.read("lib/user/utarv"));
        // Rows are stored by the local client, in the same environment that the remote logons then
        // read.
        customers();
    }

    /// Init with `options`, a session, and the rows of `query`; the product user that Init answers in `user`.
    std::vector<Values> rows_of(HollinProcess& hollin, const std::string& options, std::string_view query,
                                std::string* user = nullptr) {
        hollin.send(init(options));
        hollin.ok('I');
        std::string last;
        // Four strings separated by ','; the last one is the product user, which a remote logon
        // may change.
        for (int item = 0; item < 4; ++item) {
            if (item > 0) hollin.expect(',');
            last = hollin.string();
        }
        hollin.expect(';');
        if (user) *user = last;
        hollin.send(Request('S').string("client").byte(',').string(""));
        hollin.ok('S');
        const int32_t session = hollin.integer();
        hollin.expect(';');
        const int32_t statement = prepare(hollin, session, query);
        simple(hollin, execute(statement));
        std::vector<Values> rows;
        // Collects batches until one announces the end, so the result does not depend on the batch
        // size. The last batch may hold rows, and they are added before the loop is left.
        for (bool end = false; !end;) {
            hollin.send(Request('F').integer(statement));
            HollinProcess::Batch batch = hollin.fetch_reply();
            rows.insert(rows.end(), batch.rows.begin(), batch.rows.end());
            end = batch.end;
        }
        return rows;
    }

    // The reference for the remote tests: the same query through a hollin of its own with no
    // options, ended before the rows are returned.
    std::vector<Values> local_rows(std::string_view query) {
        HollinProcess local(environment);
        std::vector<Values> rows = rows_of(local, "", query);
        simple(local, Request('X'));
        EXPECT_EQ(local.end(), 0) << local.errors();
        return rows;
    }

    std::string on_host_a() const {
        // The remote environment is the local one under host A's address, so both logons see the
        // same tables.
        return "QRV=" + environment.root() + ";QRV_HOSTNAME=" + test::LoginWorld::kHostA + ";QRV_PORT=7150;";
    }
    std::string password_logon(std::string_view password) const {
        return on_host_a() + "QRV_PROTOCOL=tarvlogin;QRV_OSUSER=remote;QRV_OSPASSWORD=" + std::string(password);
    }
    // Gives no protocol and no account. The CAS address is set in SetUp, so this cannot be called
    // earlier.
    std::string sign_on() const {
        return on_host_a() + "QRV_SSOCREDENTIALS=PGT:" + kGrantingTicket + ";QRV_CAS=" + cas_url;
    }

    /// hollin with its trace and both captures, in files of `name`.
    std::unique_ptr<HollinProcess> traced(const std::string& name) {
        // The names are noted here so that expect_no_secret() covers the files of each process
        // that a test starts this way.
        for (const char* kind : {".trace", ".in", ".out"}) files.push_back(environment.path(name + kind));
        return std::make_unique<HollinProcess>(
            environment, std::vector<std::string>{"-t", environment.path(name + ".trace")},
            std::vector<std::string>{"HOLLIN_TRACE_CURL=1", "HOLLIN_CAPTURE_INPUT=" + environment.path(name + ".in"),
                                     "HOLLIN_CAPTURE_OUTPUT=" + environment.path(name + ".out")});
    }

    /// Neither the password nor a ticket is in a trace, a capture, a log, or the daemon's output or debug log.
    void expect_no_secret() {
        // Call it after end(), when hollin has written all of its files.
        std::vector<std::pair<std::string, std::string>> contents = {
            {"logs", environment.logs()}, {"daemon", world->daemon_output()}, {"debug log", world->debug_log()}};
        // Shows that the daemon handled a logon and logged it; without this, the search of its
        // debug log could pass on an empty text.
        EXPECT_THAT(world->debug_log(), HasSubstr("handle TarvLogin request"));
        for (const std::string& file : files) contents.emplace_back(file, platform::read_file(file).value_or(""));
        for (const auto& [where, text] : contents) {
            SCOPED_TRACE(where);
            for (const char* secret : {kAccountPassword, kGrantingTicket, kProxyTicket}) {
                std::string utf16;
                // Both spellings are searched for: plain as in logs, and with a zero byte after
                // each character as in captured requests.
                for (const char c : std::string_view(secret)) utf16 += std::string{c, '\0'};
                EXPECT_THAT(text, Not(HasSubstr(secret)));
                EXPECT_THAT(text, Not(HasSubstr(utf16)));
            }
        }
    }

    // Optional because the peer has to start inside the isolated network, which exists only from
    // SetUp on. Members are destroyed in reverse order, so the login world goes before the CAS
    // server that its daemon asks.
    std::optional<test::Peer> cas;
    std::string cas_url;
    std::optional<test::LoginWorld> world;
    std::vector<std::string> files;
};

// Matches four of the seven customers: c1, c3, c6 and c7.
constexpr std::string_view kKindOne = "select cuno, name from tccom001 where kind = 1 order by cuno";

TEST_F(HollinOnHostA, APasswordLogonServesTheRowsThatALocalOneGives) {
    const std::vector<Values> expected = local_rows(kKindOne);
    ASSERT_EQ(expected.size(), 4u);

    std::unique_ptr<HollinProcess> remote = traced("password");
    std::string user;
    EXPECT_EQ(rows_of(*remote, password_logon(kAccountPassword), kKindOne, &user), expected);
    // With a password logon the product user is the account itself, not a name from the sign-on
    // files.
    EXPECT_EQ(user, "remote");
    // The driver and the file server run on host A as the account.
    EXPECT_GE(test::processes_of(world->accounts().front().user_id), 2);
    simple(*remote, Request('X'));
    EXPECT_EQ(remote->end(), 0) << remote->errors();
    expect_no_secret();
}

TEST_F(HollinOnHostA, AWrongPasswordIsALoginFailureWithTheDaemonsText) {
    std::unique_ptr<HollinProcess> remote = traced("wrong");
    remote->send(init(password_logon("guess")));
    const ErrorReply reply = remote->error_reply('I');
    EXPECT_EQ(reply.state, "08001");
    EXPECT_EQ(reply.code, 522);
    EXPECT_EQ(reply.text,
              "Connection failure (login failed; Authorization failure); could not connect to remote qrv '" +
                  environment.root() + "' with connection parameters:  QRV_HOSTNAME='127.0.0.2' " +
                  "QRV_PROTOCOL='tarvlogin' QRV_PORT='7150' QRV_OSUSER='remote' " + "QRV_OSPASSWORD='********'");
    // The refusal comes before anything is started: no process of the account exists on the host.
    EXPECT_EQ(test::processes_of(world->accounts().front().user_id), 0);
    // Serving goes on, and a later Init starts afresh.
    EXPECT_EQ(rows_of(*remote, password_logon(kAccountPassword), kKindOne), local_rows(kKindOne));
    simple(*remote, Request('X'));
    EXPECT_EQ(remote->end(), 0) << remote->errors();
    expect_no_secret();
}

TEST_F(HollinOnHostA, ASignOnTicketServesTheRowsAsTheUserThatTheDaemonNames) {
    const std::vector<Values> expected = local_rows(kKindOne);
    std::unique_ptr<HollinProcess> remote = traced("sign_on");
    std::string user;
    EXPECT_EQ(rows_of(*remote, sign_on(), kKindOne, &user), expected) << world->daemon_output();
    // The account's processes run as "remote", but the product user is the one that the sign-on
    // file names for the ticket's user.
    EXPECT_EQ(user, "jdoe_app");
    EXPECT_GE(test::processes_of(world->accounts().front().user_id), 2);
    simple(*remote, Request('X'));
    EXPECT_EQ(remote->end(), 0) << remote->errors();

    // A fresh proxy ticket for the check and for each start on host A, each validated by the daemon.
    const std::string log = environment.read("cas.log");
    // Counts occurrences by searching on from one character past the last find. The '?' that ends
    // a pattern such as "proxy?" keeps it from matching "proxyValidate?".
    const auto count = [&log](std::string_view what) {
        size_t found = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++found;
        return found;
    };
    // Three at least: one for the check and one for each of the two processes or more counted
    // above. The log shows the query percent-encoded, with '-' as %2D, ':' as %3A and '/' as %2F.
    EXPECT_GE(count("GET /files/cas/proxy?pgt=PGT%2D3%2Dgranting%2Dsecret&targetService=erp%3A%2F%2F127%2E0%2E0%2E2"),
              3u)
        << log;
    // Equal counts mean that each ticket granted was validated, and none twice at the cost of
    // another.
    EXPECT_EQ(count("GET /files/cas/proxy?"), count("GET /files/cas/proxyValidate?"));
    expect_no_secret();
}

TEST_F(HollinOnHostA, ATicketThatTheDaemonRefusesIsALoginFailureWithItsText) {
    // Replaces only the answer to the validation. The proxy ticket is still granted, so the
    // refusal arises at the daemon, and its code and text have to travel back to the client.
    environment.write("peer/cas/proxyValidate",
                      "<cas:serviceResponse xmlns:cas='c'><cas:authenticationFailure code='INVALID_TICKET'>"
                      "Ticket not recognized</cas:authenticationFailure></cas:serviceResponse>");
    std::unique_ptr<HollinProcess> remote = traced("refused");
    remote->send(init(sign_on()));
    const ErrorReply reply = remote->error_reply('I');
    EXPECT_EQ(reply.code, 522);
    EXPECT_THAT(reply.text, testing::StartsWith("Connection failure (login failed; SSO Authorization failure. "
                                                "FailureCode: INVALID_TICKET, FailureText: Ticket not recognized); "
                                                "could not connect to remote qrv '"));
    EXPECT_THAT(reply.text, HasSubstr("QRV_SSOCREDENTIALS='PGT:********'"));
    EXPECT_EQ(test::processes_of(world->accounts().front().user_id), 0);
    simple(*remote, Request('X'));
    EXPECT_EQ(remote->end(), 0) << remote->errors();
    expect_no_secret();
}

/// Init with a remote environment, whose rexec service and CAS server are peers in a network of the case's own.
class HollinRemote : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        // Created here and not as a plain member, so that it comes into being after the network
        // has been isolated.
        environment.emplace();
        // The peer gets the port, the account, its password and a log. The port must be 512, since
        // the rexec protocol lets no option override it.
        rexec.emplace(test::system_python(),
                      std::vector<std::string>{test::peer_script("rexec_peer.py"), "512", "tarv", "rexec-secret",
                                               environment->path("rexec.log")},
                      environment->path("rexec.errors"));
        ASSERT_EQ(rexec->port(), 512);
        environment->write("peer/cas/proxy",
                           "<cas:serviceResponse xmlns:cas='c'><cas:proxySuccess><cas:proxyTicket>"
                           "PT-5-ticket-secret</cas:proxyTicket></cas:proxySuccess>"
                           "</cas:serviceResponse>");
        // The '%' in the text would be altered if some step on the way used the text as a format;
        // the last case of the test expects it unchanged.
        environment->write("peer/refusing/proxy",
                           "<cas:serviceResponse xmlns:cas='c'><cas:proxyFailure code='BAD_PGT'>Ticket 100% "
                           "unknown</cas:proxyFailure></cas:serviceResponse>");
        cas.emplace(test::system_python(),
                    std::vector<std::string>{test::peer_script("http_peer.py"), environment->path("peer"),
                                             environment->path("cas.log")},
                    environment->path("cas.errors"));
        ASSERT_NE(cas->port(), 0);
    }

    static Request init(std::string_view options) { return Request('I').integer(3).byte(',').string(options); }

    std::optional<test::Environment> environment;
    std::optional<test::Peer> rexec, cas;
};

TEST_F(HollinRemote, InitSetsUpTheRemoteStartAndTellsWhyItFailed) {
    const std::string trace = environment->path("hollin.trace");
    const std::string input = environment->path("capture.in");
    const std::string output = environment->path("capture.out");
    HollinProcess hollin(*environment, {"-t", trace},
                         {"HOLLIN_TRACE_CURL=1", "HOLLIN_CAPTURE_INPUT=" + input, "HOLLIN_CAPTURE_OUTPUT=" + output});
    const std::string root = environment->root();
    const std::string rexec_logon = "QRV=" + root + ";QRV_HOSTNAME=localhost;QRV_OSUSER=tarv;QRV_OSPASSWORD=";
    // Ends in '/', and each case adds the directory of the answer it wants: "cas" grants a ticket,
    // "refusing" denies it.
    const std::string cas_url = "http://" + cas->address() + "/files/";
    const std::string sso = "QRV=" + root + ";QRV_HOSTNAME=localhost;QRV_SSOCREDENTIALS=PGT:PGT-3-granting-secret;";
    const std::string failed = "Connection failure (login failed";
    struct Case {
        std::string options;
        int32_t code;
        std::string text;
    };
    // Values that are too long or malformed get 514 before any connection is tried; logons that
    // were attempted get 522. The long values are 256 characters of path with its slash, 257 of
    // user name and 65 of password.
    const Case cases[] = {
        {rexec_logon + "guess", 522,
         failed + "; Permission denied.); could not connect to remote qrv '" + root +
             "' with connection parameters:  QRV_HOSTNAME='localhost' QRV_OSUSER='tarv' QRV_OSPASSWORD='********'"},
        {"QRV=" + root +
             ";QRV_HOSTNAME=localhost;QRV_PROTOCOL=tarvlogin;QRV_PORT=1234567890;QRV_OSUSER=tarv;"
             "QRV_OSPASSWORD=p",
         514, "Invalid connection parameters specified; invalid port number"},
        {"QRV=/" + std::string(255, 'q') + ";QRV_HOSTNAME=localhost;QRV_OSUSER=tarv;QRV_OSPASSWORD=p", 514,
         "Invalid connection parameters specified; invalid qrv"},
        {"QRV=" + root + ";QRV_HOSTNAME=localhost;QRV_OSUSER=" + std::string(257, 'u') + ";QRV_OSPASSWORD=p", 514,
         "Invalid connection parameters specified; invalid os user name"},
        {rexec_logon + std::string(65, 'p'), 514,
         "Invalid connection parameters specified; invalid encrypted password"},
        // The ticket is fetched, and no login daemon listens to check it.
        {sso + "QRV_CAS=" + cas_url + "cas", 522,
         "Connection failure (unknown host 'localhost'); could not connect to remote qrv '" + root +
             "' with connection parameters:  QRV_HOSTNAME='localhost' QRV_SSOCREDENTIALS='PGT:********' QRV_CAS='" +
             cas_url + "cas'"},
        {sso + "QRV_CAS=" + cas_url + "refusing", 522, failed + "; Ticket 100% unknown); could not connect"},
    };
    for (const Case& test : cases) {
        // Cut to 200 characters, as some options consist mostly of filler.
        SCOPED_TRACE(test.options.substr(0, 200));
        hollin.send(init(test.options));
        const ErrorReply reply = hollin.error_reply('I');
        EXPECT_EQ(reply.state, "08001");
        EXPECT_EQ(reply.code, test.code);
        // Compares the beginning only: the text of the last case stops before the list of
        // connection parameters.
        EXPECT_THAT(reply.text, testing::StartsWith(test.text));
    }
    // The environment's files, and then its drivers, come through the rexec service and strovi.
    hollin.send(init(rexec_logon + "rexec-secret"));
    hollin.ok('I');
    // The same four strings as for a local Init, the last one the product user. Reading them
    // proves that the remote environment answered.
    for (int item = 0; item < 4; ++item) {
        if (item > 0) hollin.expect(',');
        if (item == 3)
            EXPECT_EQ(hollin.string(), "tarv");
        else
            (void)hollin.string();
    }
    hollin.expect(';');
    hollin.send(Request('X'));
    hollin.ok('X');
    hollin.expect(';');
    EXPECT_EQ(hollin.end(), 0) << hollin.errors();

    EXPECT_THAT(
        environment->read("cas.log"),
        HasSubstr("GET /files/cas/proxy?pgt=PGT%2D3%2Dgranting%2Dsecret&targetService=erp%3A%2F%2Flocalhost%2F"));
    const std::string traced = platform::read_file(trace).value_or("");
    // The server received the whole ticket, as its log shows, while the trace of the same request
    // has stars in its place.
    EXPECT_THAT(traced, HasSubstr("Curl: > GET /files/cas/proxy?pgt=********&targetService="));
    for (const std::string& file : {trace, input, output, std::string()}) {
        SCOPED_TRACE(file);
        const std::string contents = file.empty() ? environment->logs() : platform::read_file(file).value_or("");
        for (const char* secret : {"rexec-secret", "granting-secret", "ticket-secret"}) {
            EXPECT_THAT(contents, Not(HasSubstr(secret)));
        }
    }
}

}  // namespace
}  // namespace tarv
