#include "builtins/files/directory_builtins.h"

#include "builtins/files/results.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxPath = 511;

BuiltinResult return_listing(BuiltinCall& call, StreamDirPtr listing) {
    if (!listing) return call.return_long(-last_error());
    const int32_t handle = sio_table().sio_alloc();
    if (handle > 0) sio_table().sio_set(handle, call.process(), {.kind = SIO_DIR, .listing = std::move(listing)});
    return call.return_long(handle);
}

BuiltinResult open_directory(BuiltinCall& call) {
    return return_listing(call, stream_listdir(call.stripped_arg(0, kMaxPath)));
}

BuiltinResult open_tree(BuiltinCall& call) {
    return return_listing(call, stream_listdir_recursive(call.stripped_arg(0, kMaxPath), call.long_arg_or(1, 1)));
}

BuiltinResult next_entry(BuiltinCall& call) {
    const sio_entry* const slot = slot_arg(call, 0, SIO_DIR);
    const DirectoryEntry* const entry = slot ? stream_readdir(*slot->listing, call.long_arg(1) & kEntryAny) : nullptr;
    if (!entry) return call.return_string("");
    if (call.has_arg(2)) call.put_long(2, entry->type);
    if (call.has_arg(3)) call.put_long(3, static_cast<int32_t>(entry->size));
    if (call.has_arg(4)) call.put_long(4, entry->permissions);
    return call.return_string(entry->name);
}

BuiltinResult rewind_listing(BuiltinCall& call) {
    const sio_entry* const slot = slot_arg(call, 0, SIO_DIR);
    return call.return_long(slot ? stream_rewinddir(*slot->listing) : -1);
}

constexpr builtin_entry kDirectoryBuiltins[] = {
    {"dir.open", open_directory, "long (const string path())",
     "Opens a listing of the directory and returns its handle; the negated error number when it cannot, -11 when all "
     "handles are taken."},
    {"dir.open.tree", open_tree, "long (const string path(), [long depth])",
     "dir.open.tree(path, [depth]) lists the directory and, to the depth (1 the directory alone, 0 to 256 levels), its "
     "subdirectories, as relative paths with \"/\", each directory before its contents; -22 for a depth above 256."},
    {"dir.entry", next_entry, "string (long handle, long filter, [ref long type, ref long size, ref long permissions])",
     "dir.entry(handle, filter, [type, size, permissions]) gives the next name of the listing (filter 1 directories "
     "only, 4 files only, 0 or 5 both; never \".\" or \"..\"), its type (1 directory, 4 file), size and permissions; "
     "an empty text at the end."},
    {"dir.rewind", rewind_listing, "[long] (long handle)", "Starts the listing again; 0, or -1."},
    {"dir.close", close_slot, "[long] (long handle)", "Closes the listing; 0, or -1 for a bad handle."},
};

}  // namespace

BuiltinFamily directory_builtins() {
    return {"directory listings", kDirectoryBuiltins};
}

}  // namespace tarv::builtins
