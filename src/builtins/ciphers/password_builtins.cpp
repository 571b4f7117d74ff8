#include "builtins/ciphers/password_builtins.h"

#include "builtins/ciphers/password_check.h"

#include "env/log/log.h"
#include "env/users/password.h"
#include "env/users/users.h"
#include "platform/password.h"
#include "text/encoding.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxPassword = 64;
constexpr size_t kMaxEncrypted = 256;

/// The results of change.password.
enum Change : int32_t { kChanged = 0, kNotAllowed = -2, kOldOneRefused = -3, kNewOneRefused = -4, kFailed = -999 };

/// Its blanks count.
std::string password_arg(BuiltinCall& call, int index) {
    return get_bounded_text(call.arg(index), kMaxPassword, 0);
}

BuiltinResult crypt_password(BuiltinCall& call) {
    const int method = call.long_arg_or(1, 0) != 0 ? kCryptS2 : kCryptPlain;
    const CipherResult encrypted = user_pwd_encrypt(password_arg(call, 0), method, CryptTag::kWrite, kMaxEncrypted + 1);
    return call.return_string(encrypted ? encrypted.text : "");
}

BuiltinResult encrypt_user_password(BuiltinCall& call) {
    const mir_symbol& target = call.arg(1);
    const size_t room = target.has(sym::STRING) ? mir_symbol_text(target).size() : 0;
    if (room == 0) return call.return_long(-1);
    const CipherResult encrypted = user_pwd_encrypt(call.string_arg(0), kCryptS1, CryptTag::kWrite, room);
    call.put_string(1, encrypted ? encrypted.text : "");
    return call.return_long(encrypted ? static_cast<int32_t>(encrypted.text.size()) : -1);
}

BuiltinResult matches_stored(BuiltinCall& call) {
    const CipherResult stored =
        user_pwd_decrypt(get_bounded_text(call.arg(1), kMaxEncrypted, kStripBlanks), kCryptPlain, kMaxPassword + 1);
    return call.return_bool(stored && stored.text == password_arg(call, 0));
}

BuiltinResult can_change_password(BuiltinCall& call) {
    return call.return_bool(true);
}

Change mapped_change(platform::PasswordChange::Outcome outcome) {
    using platform::PasswordChange;
    switch (outcome) {
        case PasswordChange::kChanged: return kChanged;
        case PasswordChange::kNotAllowed: return kNotAllowed;
        case PasswordChange::kWrongPassword: return kOldOneRefused;
        case PasswordChange::kNewOneRefused: return kNewOneRefused;
        default: return kFailed;
    }
}

Change change_system_password(const std::string& old_password, const std::string& new_password) {
    const Change change = mapped_change(platform::change_own_password(old_password, new_password).outcome);
    if (change != kChanged) log_mesg("change_password", 0, "error %d changing password", change);
    return change;
}

BuiltinResult change_password(BuiltinCall& call) {
    const std::string old_password(call.string_arg(0));
    const std::string new_password(call.string_arg(1));
    if (call.failed()) return BuiltinResult::kFailed;
    if (!TSSis_ascii_n(old_password)) return call.return_long(kOldOneRefused);
    if (!TSSis_ascii_n(new_password)) return call.return_long(kNewOneRefused);

    const Change result = al_user_found_by_sso() ? kNewOneRefused : change_system_password(old_password, new_password);
    if (call.has_arg(2)) call.put_long(2, -1);
    if (call.has_arg(3)) call.put_string(3, "");
    return call.return_long(result);
}

BuiltinResult verify_user_password(BuiltinCall& call) {
    const std::string user(call.string_arg(0));
    const std::string password(call.string_arg(1));
    if (call.failed()) return BuiltinResult::kFailed;
    return call.return_long(bis_verify_user_pwd(user, password));
}

/// Returns the length, or the cipher's negative code with the target as it was.
template <CipherResult (*Cipher)(std::string_view, std::string_view, size_t)>
BuiltinResult apply_cipher(BuiltinCall& call) {
    const std::span<char> target = call.buffer_arg(1);
    const CipherResult result = Cipher(call.string_arg(0), call.stripped_arg(2), target.size());
    if (!result) return call.return_long(result.error);
    const size_t length = result.text.copy(target.data(), target.size());
    mir_fill_after(call.arg(1), length);
    mlsym_propagate_write(call.arg(1));
    return call.return_long(static_cast<int32_t>(length));
}

constexpr std::string_view kComparison = "long (const string password(), const string stored())";
constexpr std::string_view kCipher = "[long] (const string source(), ref string target(), const string key())";

constexpr builtin_entry kPasswordBuiltins[] = {
    {"crypt.password$", crypt_password, "string (const string password(), [long strong])",
     "The password encrypted, by the strong method when the second argument is not 0; empty on a failure."},
    {"encrypt.user.password", encrypt_user_password, "[long] (const string password(), ref string encrypted())",
     "Encrypts the password into the variable (at most its length); the length written, or -1."},
    {"is.password.ok", matches_stored, kComparison,
     "is.password.ok(password, stored) is 1 when the encrypted stored password is the password, else 0."},
    {"cmp.password", matches_stored, kComparison, "As is.password.ok."},
    {"change.password.supported", can_change_password, "long ()", "1: change.password can be used."},
    {"change.password", change_password,
     "long (const string former(), const string wanted(), [ref long status, ref string reason()])",
     "change.password(former, wanted, [status, reason]) changes the current user's password; 0, or a negative code "
     "with its status and reason."},
    {"verify.user.password", verify_user_password, "long (const string user(), const string password())",
     "verify.user.password(user, password) asks the login daemon of this machine whether the password is the user's: 1 "
     "when it is (a password that was accepted before is not asked again), 0 when the daemon refuses it or cannot be "
     "reached, -1 when the password cannot be enciphered."},
    {"block.cipher.encrypt", apply_cipher<twofish_encrypt_hex>, kCipher,
     "block.cipher.encrypt(text, target, key) encrypts the text with Twofish and a 256-bit key of 64 hexadecimal "
     "digits, and writes it in hexadecimal into the target."},
    {"block.cipher.decrypt", apply_cipher<twofish_decrypt_hex>, kCipher,
     "block.cipher.decrypt(hex, target, key) decrypts what block.cipher.encrypt wrote into the target."},
};

}  // namespace

BuiltinFamily password_builtins() {
    return {"passwords and ciphers", kPasswordBuiltins};
}

}  // namespace tarv::builtins
