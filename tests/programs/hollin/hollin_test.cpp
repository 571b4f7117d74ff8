// A small client of ours drives hollin over two pipes, as an external client would.
#include <gmock/gmock.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/client/cursors.h"
#include "db/client/errors.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/state.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/dictionary/fixture.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr Compnr kCompany = 100;
using Values = std::vector<std::string>;

/// A request in the making.
class Request {
public:
    explicit Request(char letter) : bytes_(1, letter) {}

    Request& byte(char c) {
        bytes_ += c;
        return *this;
    }
    Request& integer(int32_t value) {
        bytes_ += 'i';
        return be(static_cast<uint32_t>(value));
    }
    /// Latin-1 text, as UTF-16 little-endian.
    Request& string(std::string_view text) {
        bytes_ += 's';
        integer(static_cast<int32_t>(text.size()));
        for (const char c : text) {
            bytes_ += c;
            bytes_ += '\0';
        }
        return *this;
    }
    Request& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    std::string done() const { return bytes_ + ';'; }
    /// Without the terminator.
    const std::string& bytes() const { return bytes_; }

private:
    Request& be(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>(value >> shift & 0xff);
        return *this;
    }
    std::string bytes_;
};

struct ErrorReply {
    std::string text;
    std::string state;
    int32_t code = 0;
};

/// hollin as a child of the test, over two pipes.
class HollinProcess {
public:
    HollinProcess(const test::Environment& environment, std::vector<std::string> arguments = {},
                  std::vector<std::string> variables = {})
        : errors_path_(environment.path(formatted("hollin_errors_%d", ++count_))) {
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
        input_ = std::move(to.write_end);
        output_ = std::move(from.read_end);
    }
    ~HollinProcess() {
        if (child_ && !status_) {
            child_->kill();
            child_->wait();
        }
    }

    void send(std::string_view bytes) { ASSERT_TRUE(platform::write_all(input_.number(), bytes)); }
    void send(const Request& request) { send(request.done()); }
    void close_input() { input_ = platform::Descriptor(); }

    /// The exit code after the end of the input.
    int end() {
        close_input();
        status_ = child_->wait().code;
        return *status_;
    }
    std::string errors() const { return platform::read_file(errors_path_).value_or(""); }

    // The reply.
    std::string bytes(size_t count) {
        std::string result;
        while (result.size() < count) {
            if (!platform::wait_readable(output_.number(), std::chrono::seconds(60))) {
                ADD_FAILURE() << "no reply; errors: " << errors();
                throw std::runtime_error("no reply");
            }
            char buffer[4096];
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
        if (got != c) throw std::runtime_error(formatted("expected '%c', got '%c' (0x%02x)", c, got, got & 0xff));
    }
    int32_t integer() {
        expect('i');
        return static_cast<int32_t>(be(4));
    }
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
        for (size_t i = 0; i < utf16.size(); i += 2) text += utf16[i];
        return text;
    }
    bool boolean() {
        expect('b');
        return byte() == 't';
    }
    ErrorReply error_body() {
        ErrorReply reply;
        reply.text = string();
        reply.state = string();
        reply.code = integer();
        return reply;
    }
    /// The echo, the error reply and the terminator.
    ErrorReply error_reply(char letter) {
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
        if (letters == "t") letters += byte();
        return letters;
    }
    /// One value item, as text.
    std::string value() {
        const char tag = byte();
        switch (tag) {
            case '-': return "NULL";
            case 'i': {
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
                const uint64_t bits = be(8);
                double real = 0;
                std::memcpy(&real, &bits, sizeof real);
                return formatted("%g", real);
            }
            case 'd': {
                const int32_t year = integer(), month = integer(), day = integer();
                return formatted("%04d-%02d-%02d", year, month, day);
            }
            case 'u': return "u" + std::to_string(long_item());
            case 'w': {
                const int32_t length = integer();
                std::string hex;
                for (const char c : bytes(static_cast<size_t>(length))) hex += formatted("%02x", c & 0xff);
                return hex;
            }
            case 'a': {
                std::string elements = "[";
                while (byte() == ':') elements += value() + " ";
                return elements + "]";
            }
            case 't': {
                const char unit = byte();
                return unit == 'd' ? std::to_string(integer()) + "d" : std::to_string(long_item()) + "s";
            }
            default: throw std::runtime_error(formatted("unknown value tag 0x%02x", tag & 0xff));
        }
    }
    struct Batch {
        std::vector<Values> rows;
        bool end = false;
    };
    Batch fetch_reply() {
        expect('F');
        Batch batch;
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
        for (const char c : bytes(count)) value = value << 8 | static_cast<uint8_t>(c);
        return value;
    }

    static inline int count_ = 0;
    std::string errors_path_;
    std::optional<platform::ChildProcess> child_;
    std::optional<int> status_;
    platform::Descriptor input_;
    platform::Descriptor output_;
};

/// Tables that hollin's own driver library serves, with rows stored through the client of this process.
class Hollin : public DictionaryFixture {
protected:
    Hollin() {
        test::add_reference_counters(environment);
        environment.write("lib/tabledef6.2", "*:*:db2lib\n");
        client_state().no_references = true;
        EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
        trans_id_ = qdm_start_session("main");
    }
    ~Hollin() override { test::log_off_for_good(); }

    void create(std::string_view name, const std::vector<Values>& rows) {
        const qpd_table& table = *qpd_get_table(name);
        std::vector<char> row(table.default_row.begin(), table.default_row.end());
        dbc_table_handle* handle = qdm_open(name, kCompany, Row(row).first(table.int_len), trans_id_);
        ASSERT_NE(handle, nullptr) << qdm_errno;
        int32_t argument = 0;
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
        for (const Values& values : rows) {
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

    static Request init(std::string_view options = {}) { return Request('I').integer(3).byte(',').string(options); }

    /// Init, then a session; its id.
    int32_t connect(HollinProcess& hollin) {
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

    int32_t prepare(HollinProcess& hollin, int32_t session, std::string_view text) {
        hollin.send(Request('P').integer(session).byte(',').string(text));
        hollin.ok('P');
        const int32_t id = hollin.integer();
        hollin.expect(';');
        return id;
    }

    /// Executes without parameters, in the test's company.
    static Request execute(int32_t statement) {
        return Request('E').integer(statement).byte(',').byte('.').byte(',').byte('+').integer(kCompany).byte(',').byte(
            '-');
    }

    void simple(HollinProcess& hollin, const Request& request) {
        hollin.send(request);
        hollin.ok(request.bytes()[0]);
        hollin.expect(';');
    }

    int32_t trans_id_ = 0;
};

TEST_F(Hollin, ServesEveryCommandFromInitToExit) {
    customers();
    HollinProcess hollin(environment);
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
    HollinProcess::Batch first = hollin.fetch_reply();
    hollin.send(Request('F').integer(statement));
    HollinProcess::Batch second = hollin.fetch_reply();
    EXPECT_FALSE(first.end);
    EXPECT_TRUE(second.end);
    first.rows.insert(first.rows.end(), second.rows.begin(), second.rows.end());
    std::vector<Values> expected;
    for (const Values& row : std::vector<Values>{{"c1", "Dora", "1"},
                                                 {"c2", "Emil", "2"},
                                                 {"c3", "Fritz", "1"},
                                                 {"c5", "Hanna", "2"},
                                                 {"c6", "Ines", "1"},
                                                 {"c7", "Jan", "1"}})
        expected.push_back({formatted("%-6s", row[0].c_str()), formatted("%-30s", row[1].c_str()), row[2]});
    EXPECT_EQ(first.rows, expected);
    simple(hollin, Request('B').integer(statement));
    simple(hollin, Request('C').integer(statement));
    simple(hollin, Request('$').integer(session));

    // The dictionary: tcsls001's columns by their place in its array, less the counters, _compnr and _dlock; the
    // index columns are combined ones.
    hollin.send(Request('R').byte('T').string("tcsls001"));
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
    const std::optional<int32_t> srep = positions.contains("srep") ? std::optional(positions["srep"]) : std::nullopt;
    ASSERT_TRUE(srep);
    hollin.send(Request('R').byte('R').string("tcsls001").byte(',').integer(*srep));
    hollin.expect('R');
    hollin.ok('R');
    hollin.expect('+');
    EXPECT_EQ(hollin.string(), "tccom002");
    hollin.expect(',');
    EXPECT_EQ(hollin.string(), "srep");
    hollin.expect(',');
    const int32_t on_update = hollin.integer();
    hollin.expect(',');
    const int32_t on_delete = hollin.integer();
    hollin.expect(';');
    EXPECT_GE(on_update, 0);
    EXPECT_GE(on_delete, 0);
    hollin.send(Request('R').byte('R').string("tcsls001").byte(',').integer(positions["odat"]));
    hollin.expect('R');
    hollin.ok('R');
    hollin.expect('-');
    hollin.expect(';');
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

}  // namespace
}  // namespace tarv
