// Turns a password into the form that configuration files hold.
#include <algorithm>
#include <cstdio>
#include <span>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/password.h"
#include "platform/terminal.h"
#include "util/short_options.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr size_t kMaxPassword = 64;

void print_usage(std::FILE* stream, const char* program) {
    std::fprintf(stream, "Usage: %s [-m <encryption method>] [-vV]\n", program);
}

int refuse(const char* program, const char* reason) {
    std::fputs(reason, stderr);
    print_usage(stderr, program);
    return 1;
}

/// Stops at the first key too many.
std::string ask_password() {
    const platform::HiddenInput hidden;
    std::fputs("Password: ", stdout);
    std::string password;
    for (int key; std::fflush(stdout), (key = std::getchar()) != EOF && key != '\n' && key != '\r'; std::putchar('*')) {
        password += static_cast<char>(key);
        if (password.size() > kMaxPassword) return password;
    }
    std::putchar('\n');
    return password;
}

int print_enciphered(const std::string& password, int method) {
    if (password.size() > kMaxPassword) {
        std::fprintf(stderr, "\nPassword too long: must be <= %zu\n", kMaxPassword);
        return 1;
    }
    const CipherResult result = user_pwd_encrypt(password, method);
    if (!result) {
        std::fputs("Invalid password or method\n", stderr);
        return 1;
    }
    std::printf("\n%s\n", result.text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();

    int method = kCryptPlain;
    const UsagePrinter usage = [&](std::FILE* stream) { print_usage(stream, argv[0]); };
    ShortOptions options{.arguments = {argv, static_cast<size_t>(argc)}, .letters = "Vvm:", .usage = usage};
    for (int letter; (letter = al_getopt(options)) != kEndOfOptions;) {
        if (letter == kBadOption) return refuse(argv[0], "Invalid option supplied\n");
        if (letter != 'm') {
            print_version();
            return 0;
        }
        if (!std::ranges::all_of(options.value, is_digit)) {
            std::fprintf(stderr, "Error: non-numeric argument %s provided to -%c option\n",
                         std::string(options.value).c_str(), letter);
            return 2;
        }
        method = parse_integer<int>(options.value).value_or(-1);
    }
    const auto words = options.arguments.subspan(options.index);
    if (words.size() > 1) return refuse(argv[0], "Too many arguments provided\n");
    return print_enciphered(words.empty() ? ask_password() : words.front(), method);
}
