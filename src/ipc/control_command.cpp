/*
 * Turns a command into a record of fixed layout and back. Both directions go through the fields in
 * the same order and with the same sizes, so a change to one needs the same change in the other.
 * The numbers take 4 bytes each and the texts a fixed width: 5 * 4 + 260 + 256 = 536 bytes.
 */
#include "ipc/control_command.h"

#include "platform/account.h"
#include "util/bytes.h"

namespace tarv {
namespace {

constexpr size_t kUserSize = 260;
constexpr size_t kTextSize = 256;

// Gives 0 when the bytes are not there, so a flag read this way is then false.
int32_t read_number(ByteReader& in) {
    const std::string_view bytes = in.bytes(sizeof(int32_t));
    return in.ok() ? load_native<int32_t>(bytes.data()) : 0;
}

void write_number(ByteWriter& out, int32_t number) {
    char bytes[sizeof number];
    store_native(bytes, number);
    out.bytes({bytes, sizeof bytes});
}

void write_text(ByteWriter& out, std::string_view text, size_t size) {
    // One byte is kept for padding: a user name is cut at 259 bytes.
    out.padded_string(text.substr(0, size - 1), size);
}

}  // namespace

ControlCommand ControlCommand::from_record(std::string_view record) {
    ByteReader in(record);
    ControlCommand command;
    command.version = read_number(in);
    command.status = read_number(in);
    command.user = in.padded_string(kUserSize);
    command.check_user = read_number(in) != 0;
    command.number = read_number(in);
    command.text = in.padded_string(kTextSize);
    command.done = read_number(in) != 0;
    return command;
}

void ControlCommand::set_sender(uint32_t user_id) {
    const std::optional<platform::Account> account = platform::find_account(user_id);
    // An id without an account is named by its digits.
    user = account ? account->name : std::to_string(user_id);
    check_user = user_id != 0;
}

std::string ControlCommand::to_record() const {
    std::string record;
    ByteWriter out(record);
    write_number(out, version);
    write_number(out, status);
    write_text(out, user, kUserSize);
    write_number(out, check_user);
    write_number(out, number);
    write_text(out, text, kTextSize);
    write_number(out, done);
    return record;
}

}  // namespace tarv
