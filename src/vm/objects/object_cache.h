#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tarv {

struct oic_object;

/// Whether the user is spared the loader's messages.
enum class Quiet : bool { kNo, kYes };

enum class ObjectExtent { kHeader, kPrototypes, kWhole };

struct LoadOptions {
    Quiet quiet = Quiet::kNo;
    bool nofdlog = false;  // the search for the file is not logged
    ObjectExtent extent = ObjectExtent::kWhole;
};

enum class LoadFailure { kNone = 0, kUnreadable = -1, kNotAnObject = -2 };

struct LoadResult {
    std::shared_ptr<oic_object> object;
    LoadFailure failure = LoadFailure::kNone;
};

/// OBJECT_IN_CORE: the objects that some process has an instance of, or that are resident. The current process's
/// load_flags and dynamic path decide where an object is sought and whether it is shared.
class ObjectCache {
public:
    std::shared_ptr<oic_object> oic_find(std::string_view name) const;

    /// Loads from shared memory or from its file, whether or not it is here. Only a whole object is kept.
    LoadResult object_in_core(std::string_view name, LoadOptions options);

    LoadResult oic_find_or_load(std::string_view name, LoadOptions options);

    /// An instance of the object is gone.
    void oic_release(oic_object& object);

    /// The text of the built-in obj_in_core.
    std::string oic_list() const;

private:
    std::map<std::string, std::shared_ptr<oic_object>, std::less<>> objects_;
};

/// Whether any of the ':'-separated elements occurs in the path. An empty element does in every path.
bool oic_dynamic_path(std::string_view elements, std::string_view path);

}  // namespace tarv
