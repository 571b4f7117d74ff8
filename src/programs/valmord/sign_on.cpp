#include "programs/valmord/sign_on.h"

#include <atomic>

namespace tarv {
namespace {

std::atomic<SignOnCheck> plugged_check = nullptr;

}  // namespace

void logind_set_sign_on(SignOnCheck check) {
    plugged_check = check;
}

bool logind_sign_on(logind_request& request, const TarvLoginRequest& read, std::string& reason) {
    if (const SignOnCheck check = plugged_check) return check(request, read, reason);
    reason = "Failed to load SSO configuration";
    return false;
}

}  // namespace tarv
