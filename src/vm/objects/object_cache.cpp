/*
 * Loads objects for the current process and keeps the shareable ones by name in objects_.
 * oic_find_or_load looks in that map first and otherwise calls object_in_core, which has a Loader
 * fetch the image from shared memory or a file and parse it into a new oic_object. A whole object
 * that the Loader did not mark not_cached then enters the map. oic_release takes it out again when
 * its reference count runs out, unless it is sticky or resident.
 */
#include "vm/objects/object_cache.h"

#include "env/files/file_names.h"
#include "env/log/log.h"
#include "ipc/object_cache.h"
#include "object/codec.h"
#include "object/shared_image.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/objects/reader.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

// Either flag makes Loader::load pass over shared memory and oic_find_or_load pass over the map.
constexpr uint8_t kLoadPrivately = kLoadDebugVersions | kLoadFromDisk;

constexpr std::pair<std::string_view, ObjectKind> kSpecialObjects[] = {
    {"ottstpamdll", ObjectKind::kDal},
    {"otccomdll0201", ObjectKind::kCalendars},
    {"otcccpdll0021", ObjectKind::kBoosters},
    {"ottstpstandard", ObjectKind::kStandardProgram},
};

ObjectKind kind_of(std::string_view name) {
    for (const auto& [special, kind] : kSpecialObjects) {
        if (name == special) return kind;
    }
    return ObjectKind::kOrdinary;
}

/// Finds one object's bytes and reads them.
class Loader {
public:
    Loader(oic_object& object, LoadOptions options) : object_(object), options_(options), process_(*current_process()) {
        const char* const context = options.nofdlog ? "{nofdlog}" : "";
        // With nofdlog the object ottstpamdll is sought as {nofdlog}F_OBJ:ottstpamdll. A remote
        // name is used as it stands, without the prefix.
        file_.name = is_remote_name(object.name) ? object.name : formatted("%sF_OBJ:%s", context, object.name.c_str());
    }

    LoadFailure load() {
        if (process_.load_flags & kLoadPrivately) {
            // The debug version is sought only once the ordinary file is open. A failed open needs
            // no handling here, because read_file reports a missing stream.
            if (open() && (process_.load_flags & kLoadDebugVersions)) prefer_debug_version();
            trace_source(process_.load_flags & kLoadFromDisk ? "always from disk" : "disk");
            return read_file();
        }
        const void* const shared = ShmOpenAndGetObject(file_, object_.name, ShmGetPacComb());
        // A header or prototypes alone are read from the file even when the object is in shared
        // memory.
        if (shared && options_.extent == ObjectExtent::kWhole) {
            trace_source("srdd");
            return read(static_cast<const object::SharedImage*>(shared)->bytes);
        }
        trace_source("disk");
        open();
        return read_file();
    }

private:
    bool open() {
        if (!file_.stream) {
            std::optional<QuietLog> absence_is_no_error;
            if (options_.quiet == Quiet::kYes) absence_is_no_error.emplace();
            file_.stream = sopen(file_.name, "r");
            if (file_.stream) file_.name = sopen_last_name();
        }
        return file_.stream != nullptr;
    }

    // Without a debug file the stream opened before stays in use. With one, the stream and both
    // names change together; read_file asks for the status afterwards, so that it describes the
    // debug file.
    void prefer_debug_version() {
        constexpr std::string_view kSuffix = ".dbg";
        const QuietLog absence_is_no_error;
        StreamPtr stream = sopen(file_.name + std::string(kSuffix), "r");
        if (!stream) return;
        file_.stream = std::move(stream);
        file_.name += kSuffix;
        object_.name += kSuffix;
        is_debug_version_ = true;
    }

    void trace_source(const char* source) const {
        if (!debug_on(dbg::kObjectLoads)) return;
        trace_print("Object %s load from %s %s \n", file_.name.c_str(), source,
                    is_debug_version_ ? "(debug version)" : "");
    }

    LoadFailure report_unreadable() const {
        if (options_.quiet == Quiet::kNo) tell_user(MessageKind::kError, mr_text(MR_E_READNG), object_.name.c_str());
        return LoadFailure::kUnreadable;
    }

    LoadFailure read_file() {
        if (!file_.stream) return report_unreadable();
        const bool has_status = !(file_.stream->flags() & (kStreamNoSeek | kStreamMemory | kStreamBlob));
        if (!file_.status && has_status) file_.status = sfstat(*file_.stream);
        if (!file_.status) {
            log_mesg(process_.session_name.c_str(), 0, "Stream_fstat failed '%s'", file_.name.c_str());
            tell_user(MessageKind::kFatal, "Stream_fstat failed '%s'", file_.name.c_str());
            return LoadFailure::kUnreadable;
        }
        al_stream& stream = *file_.stream;
        const std::optional<std::string> image = object::read_object_image(
            [&](std::string& bytes, size_t count) { return sread_append(stream, bytes, count); });
        if (!image) return report_unreadable();

        // Must be set before read(): an empty full_path is what marks an object as coming from
        // shared memory, and its length goes into the size estimate.
        object_.full_path = file_.name;
        object_.file_time = file_.status->modified;
        // One of these is enough to keep the object out of the map. A null dyn_path_elems makes
        // nothing private, whereas an empty one makes every file private.
        object_.not_cached = is_debug_version_ || (process_.load_flags & kLoadFromDisk) ||
                             (process_.dyn_path_elems && oic_dynamic_path(*process_.dyn_path_elems, file_.name));
        return read(*image);
    }

    LoadFailure read(std::string_view image) {
        const LoadFailure failure = oic_read_object(object_, image, options_);
        // Reading only a header, as estimate.shm.object.size does, is not counted as a load. The
        // estimate needs the sections, so it follows a successful read.
        if (failure == LoadFailure::kNone && options_.extent != ObjectExtent::kHeader) {
            machine().object_counters.object_counter_add(ObjectCounter::kObject, object_.name,
                                                         object_.full_path.empty(), object_.size_estimate());
        }
        return failure;
    }

    oic_object& object_;
    LoadOptions options_;
    const mir_process& process_;
    CachedFile file_;
    bool is_debug_version_ = false;
};

void trace_cache_change(const oic_object& object, const char* in_shared_memory, const char* change) {
    if (!debug_on(dbg::kObjects)) return;
    const std::string place =
        object.full_path.empty() ? in_shared_memory : formatted("full path: '%s'", object.full_path.c_str());
    trace_print("Object '%s' (%s) is %s OBJECT_IN_CORE\n", object.name.c_str(), place.c_str(), change);
}

}  // namespace

std::shared_ptr<oic_object> ObjectCache::oic_find(std::string_view name) const {
    const auto found = objects_.find(name);
    return found == objects_.end() ? nullptr : found->second;
}

LoadResult ObjectCache::object_in_core(std::string_view name, LoadOptions options) {
    const auto object = std::make_shared<oic_object>();
    object->name = name;
    object->kind = kind_of(name);
    if (debug_on(dbg::kObjects)) trace_print("object_in_core: loading object %s\n", object->name.c_str());

    const LoadFailure failure = Loader(*object, options).load();
    if (failure != LoadFailure::kNone) return {nullptr, failure};
    // Replaces an older object of the same name, which lives on while a shared_ptr to it remains.
    if (options.extent == ObjectExtent::kWhole && !object->not_cached) objects_.insert_or_assign(object->name, object);
    trace_cache_change(*object, "object in Shared Memory", object->not_cached ? "NOT added to" : "added to");
    return {object};
}

LoadResult ObjectCache::oic_find_or_load(std::string_view name, LoadOptions options) {
    if (!(current_process()->load_flags & kLoadPrivately)) {
        if (std::shared_ptr<oic_object> object = oic_find(name)) return {std::move(object)};
    }
    return object_in_core(name, options);
}

void ObjectCache::oic_release(oic_object& object) {
    // From 2 to 1 nothing more happens; 1 to 0 goes on to the removal. A count that drops below 0
    // is logged and put back to 0, and the removal is still tried.
    if (--object.references > 0) return;
    if (object.references < 0) {
        log_mesg("OIC", 0, "Object reference count less than 0");
        object.references = 0;
    }
    if (object.file.header.has(object::object_flag::kSticky) || (object.cache_flags & oic_object::kResident)) return;
    const auto found = objects_.find(object.name);
    // The entry may be a newer object of the same name, for instance when this one was never
    // cached; comparing addresses keeps such an entry in place.
    if (found == objects_.end() || found->second.get() != &object) return;
    trace_cache_change(object, "in Shared Memory", "removed from");
    // Comes last, since dropping the map's pointer may destroy the object.
    objects_.erase(found);
}

std::string ObjectCache::oic_list() const {
    constexpr int64_t kKilobyte = 1024;
    std::string list;
    for (const auto& [name, object] : objects_) {
        const uint32_t flags = object->cache_flags | object->file.header.object_flags;
        // Sizes are rounded up to whole kilobytes: 1024 bytes give 1 and 1025 give 2. The name is
        // cut or padded to 20 characters.
        list += formatted("%6s %4s %4d %5d  %-20.20s;", flags & object::object_flag::kSticky ? "Y" : "N",
                          flags & oic_object::kResident ? "Y" : "N", object->references,
                          static_cast<int>((object->size_estimate() + kKilobyte - 1) / kKilobyte), name.c_str());
    }
    return list;
}

bool oic_dynamic_path(std::string_view elements, std::string_view path) {
    // A plain substring test: the element /dev also matches /usr/device/x.
    const auto occurs = [&](std::string_view element) { return path.find(element) != std::string_view::npos; };
    return elements.empty() || std::ranges::any_of(split(elements, ':'), occurs);
}

}  // namespace tarv
