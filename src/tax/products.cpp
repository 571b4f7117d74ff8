/*
 * Loads and releases a product's library, looks up its symbols with a log entry for a miss, and
 * sends the back ends' status messages.
 */
#include "tax/products.h"

#include "env/log/log.h"
#include "tax/back_end.h"
#include "tax/message.h"

namespace tarv::tax {

// Any earlier library is released first, so function pointers found in it must not be used
// afterwards.
bool ProductLibrary::load(std::string_view name) {
    release();
    library_ = quimb_load(name, nullptr, kLoadBySearch);
    return static_cast<bool>(library_);
}

void ProductLibrary::release() {
    if (library_) library_.close();
    library_ = Library();
}

void* ProductLibrary::symbol(const char* name) const {
    void* found = library_ ? library_.find(name) : nullptr;
    if (!found) {
        log_mesg("shl", 0, "Load of function symbol failed '%s';\n%s\n", name, Library::last_failure().c_str());
    }
    return found;
}

int send_status(const Send& send, int32_t subprovider, double code) {
    return send(status_message(kTaxProvider, subprovider, code)) ? 0 : 1;
}

}  // namespace tarv::tax
