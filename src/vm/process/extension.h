#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tarv {

/// The order in which a process gives up what it owns.
enum class CleanUp {
    // When it has ended.
    kDirectoryObjects,
    kTransactions,
    kCursors,
    kDatabaseSessions,
    kTables,
    kStreams,
    kHttp,
    kXml,
    kJava,
    kOther,
    // When its record goes, after its parent has been told.
    kLogListeners,
    kConnections,
    kDebugger,
    kLast,
};

/// What a family of built-ins keeps for each process. Derive from it, add `static constexpr CleanUp kCleanUp`, release
/// everything in the destructor, and reach it by mir_process::extension<T>(). The constructor may take the process.
/// The destructor never runs during a built-in of that process, but another process may be the current one then.
class ProcessExtension {
public:
    ProcessExtension() = default;
    ProcessExtension(const ProcessExtension&) = delete;
    ProcessExtension& operator=(const ProcessExtension&) = delete;
    virtual ~ProcessExtension() = default;
};

class ExtensionSlots {
public:
    template <class Extension>
    Extension* find() const {
        const size_t slot = slot_of<Extension>();
        return slot < slots_.size() ? static_cast<Extension*>(slots_[slot].extension.get()) : nullptr;
    }

    template <class Extension>
    Extension& install(std::unique_ptr<Extension> extension) {
        const size_t slot = slot_of<Extension>();
        if (slot >= slots_.size()) slots_.resize(slot + 1);
        slots_[slot] = {std::move(extension), Extension::kCleanUp};
        return static_cast<Extension&>(*slots_[slot].extension);
    }

    /// Destroys the extensions up to and including a stage, in order. One that is being destroyed is not found.
    void clean_up_through(CleanUp last);

private:
    struct Slot {
        std::unique_ptr<ProcessExtension> extension;
        CleanUp stage = CleanUp::kLast;
    };

    static size_t new_slot();

    template <class Extension>
    static size_t slot_of() {
        static const size_t slot = new_slot();
        return slot;
    }

    std::vector<Slot> slots_;
};

}  // namespace tarv
