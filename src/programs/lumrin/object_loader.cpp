#include "programs/lumrin/object_loader.h"

#include <cstdio>
#include <cstdlib>

#include "db/dictionary/dictionary.h"
#include "env/files/file_names.h"
#include "env/log/log.h"
#include "ipc/shm_store.h"
#include "object/shared_image.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kCorrupt = "CORRUPT";

CachedFile open_object(const std::string& name, const std::string& combination) {
    const std::string search =
        is_remote_name(name) ? name
                             : formatted("{package=%s}F_OBJ:%s;%s", combination.c_str(), name.c_str(), name.c_str());
    StreamPtr stream = sopen(search, "r");
    if (!stream) {
        std::fprintf(stderr, "Can't find object (%s) errno %d\n", name.c_str(), errno);
        return {};
    }
    CachedFile file{sopen_last_name(), std::move(stream)};
    file.status = sfstat(*file.stream);
    if (!file.status) {
        log_mesg("ShmGetObject", 0, "stream_fstat on %s failed with errno %d\n", file.name.c_str(), errno);
    }
    return file;
}

bool has_sound_header(object::Image image, const std::string& path) {
    object::Header header;
    const std::optional<object::ReadFault> fault = object::read_object_header(image, header);
    if (fault && fault->kind == object::ReadFault::Kind::kUnknownExtension) {
        log_mesg(kCorrupt, 0, "Corrupted Extended Object header %s (version %u, expected %u)", path.c_str(),
                 fault->number, object::ExtendedHeader::kVersionWithTiv);
        return false;
    }
    if (fault) {
        log_mesg(kCorrupt, 0, "Corrupted Object header %s", path.c_str());
        return false;
    }
    if (header.extension.version < object::ExtendedHeader::kVersionWithTiv && header.extension.length > 0) {
        log_mesg("OBJECTHDR", 0, "Extended Object header with %u bytes ignored\n", header.extension.length);
    }
    if (header.checksum == object::checksum_of(image, header)) return true;
    log_mesg(kCorrupt, 0, "Corrupt Object %s", path.c_str());
    std::fprintf(stderr, "Unable to load object (%s) checksum corrupt\n", path.c_str());
    return false;
}

bool has_its_domains(const object::ObjectFile& object, const std::string& path) {
    for (const std::string& domain : object.domains) {
        if (qpd_lookup_domain(domain)) continue;
        log_mesg("read_and_patch_domain_lengths()", 0,
                 "Unknown program domain %s used in object %s. Program domain is not available in shared memory.",
                 domain.c_str(), path.c_str());
        std::fprintf(stderr, "Some of the domains for '%s' are NOT loaded in Shared Memory.\n", path.c_str());
        return false;
    }
    return true;
}

void note_extended_symbols(const object::ObjectFile& object) {
    const auto note = [](const object::Declaration& declaration) {
        if (!(declaration.flags & object::flag::kExtended)) return;
        log_mesg("EXTSYM", 0, "Extended Symbol with %zu bytes ignored\n", declaration.extension.size());
    };
    for (const object::Prototype& prototype : object.prototypes) {
        note(prototype);
        for (const object::Argument& argument : prototype.arguments) note(argument);
    }
}

bool is_loadable(object::Image image, const std::string& path) {
    if (!has_sound_header(image, path)) return false;
    object::ObjectFile object;
    if (const std::optional<object::ReadFault> fault = object::read_object_file(image, object)) {
        log_mesg(kCorrupt, 0, "Corrupt Object %s: %s", path.c_str(), fault->text.c_str());
        return false;
    }
    note_extended_symbols(object);
    return has_its_domains(object, path);
}

/// A full segment never gets here: that ends the load.
void* allocate_or_end(size_t size) {
    if (void* memory = shm_brk(size)) return memory;
    log_mesg("shm_BREAK", 0, "FATAL ERROR: Not enough shared memory available.");
    std::_Exit(EXIT_FAILURE);  // the other threads still use what an orderly exit would destroy
}

object::SharedImage* copy_into_segment(object::Image image) {
    auto* shared = shm_new<object::SharedImage>(allocate_or_end);
    shared->bytes = {shm_node_strsave(allocate_or_end, image), image.size()};
    return shared;
}

}  // namespace

int shmload_object(const std::string& name) {
    const std::string combination = ShmGetPacComb();
    CachedFile file = open_object(name, combination);
    if (!file.status) return kShmAddFailed;
    if (ShmGetObject(file, name, combination)) return kShmPresent;

    al_stream& stream = *file.stream;
    const std::string image = object::read_object_image([&](std::string& bytes, size_t count) {
                                  return sread_append(stream, bytes, count);
                              }).value_or("");
    if (!is_loadable(image, file.name)) return kShmAddFailed;
    return ShmAddOrReplaceObject(combination, name, file.name, ShmObjectKind::program, copy_into_segment(image),
                                 *file.status);
}

}  // namespace tarv
