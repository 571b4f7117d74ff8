#pragma once

#include <cstdint>
#include <string>

#include "platform/descriptor.h"

namespace tarv::platform {

/// Names a mapping, mutex or semaphore that processes share, and says who may use it: its creator and one group.
struct SharedName {
    std::string name;  // without a slash
    uint32_t group_id;
};

/// One use of a named object in memory. The object lives while somebody uses it: its last user removes it, and one
/// whose users were all killed counts as absent. An object that a stranger has put under the name is refused (EACCES).
class SharedObject {
public:
    /// A new, empty object; EEXIST when one is in use.
    static Result<SharedObject> create(const SharedName& name);
    /// ENOENT when there is none.
    static Result<SharedObject> open(const SharedName& name);

    SharedObject(SharedObject&&) = default;
    SharedObject& operator=(SharedObject&&) = delete;
    ~SharedObject() { leave(); }

    /// Stops counting as a user. What is mapped of the object stays valid.
    void leave();

    int descriptor() const { return descriptor_.number(); }
    Result<uint64_t> size() const;
    Status resize(uint64_t size);

    /// Becomes the object's one owner until this use ends, however it ends. EBUSY when there is another.
    Status claim();
    bool has_owner() const;

private:
    SharedObject(std::string path, Descriptor descriptor)
        : path_(std::move(path)), descriptor_(std::move(descriptor)) {}

    std::string path_;
    Descriptor descriptor_;
    bool claimed_ = false;
};

/// Where the object of this name lies in the file system.
std::string shared_object_path(const SharedName& name);

/// Lets the group use a new object, as far as its creator may.
Status share_with_group(int descriptor, uint32_t group_id);

/// Fails with EACCES unless the object is ours, the superuser's or the group's, and closed to everybody else.
Status check_provenance(int descriptor, uint32_t group_id);

}  // namespace tarv::platform
