#pragma once

// The product libraries, loaded by name, and their functions looked up into pointers of their own types.

#include <string_view>

#include "env/system/libraries.h"

namespace tarv::tax {

/// A product's library, released when the back end that loaded it closes.
class ProductLibrary {
public:
    ProductLibrary() = default;
    ProductLibrary(const ProductLibrary&) = delete;
    ProductLibrary& operator=(const ProductLibrary&) = delete;
    ~ProductLibrary() { release(); }

    /// From the environment's shlib, then along PATH; false after logging the failure.
    bool load(std::string_view name);
    void release();
    explicit operator bool() const { return static_cast<bool>(library_); }

    /// Through the system's own look-up; a miss is logged as the loader's are.
    template <class Function>
    bool find_symbol(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }
    /// Through the loader's look-up of functions.
    template <class Function>
    bool find_function(const char* name, Function*& function) const {
        return quimb_fun_sym(library_, name, function);
    }

private:
    void* symbol(const char* name) const;

    Library library_;
};

}  // namespace tarv::tax
