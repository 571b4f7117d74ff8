#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

struct mir_process;

/// A line of the mask file: the program that is started when nobody listens to a mask.
struct kelm_mask_entry {
    std::string mask;
    std::string program;
    bool registers = false;  // it is made to listen to the mask
    bool boot = false;       // it is started without waiting for a message
    bool started = false;
};

/// The mask file, $KELM_MASK_FILE or lib/kelm_mask. It is read once, at its first use.
class MaskTable {
public:
    /// Null when the file does not have the mask.
    kelm_mask_entry* kelm_mask_find(std::string_view mask);

    /// Starts every boot program.
    void kelm_mask_init();
    /// Starts the boot programs that have not been started, other than the OLE daemon. Only the first call acts.
    void kelm_init();

private:
    using Entries = std::map<std::string, kelm_mask_entry, std::less<>>;

    Entries& entries();

    std::optional<Entries> entries_;
    bool kelm_init_called_ = false;
};

/// Null, after a message to the user, when the program cannot be started.
mir_process* kelm_mask_start(kelm_mask_entry& entry);

}  // namespace tarv
