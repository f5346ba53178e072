// A system library opened at its first use instead of linked (os/posix only):
// every library linked in is loaded and relocated at each start-up, whether
// or not the script ever needs it.
#pragma once
#include <dlfcn.h>
#include <initializer_list>
#include <type_traits>

namespace tev::os {

class SharedLibrary {
public:
    // Opens the first of the names that loads: true when one did.
    bool open(std::initializer_list<const char*> names) {
        for (const char* name : names)
            if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL))) return true;
        return false;
    }

    // Sets fn to the library's function of that name: false when it has none.
    template <class Fn> bool find(Fn& fn, const char* name) const {
        static_assert(std::is_pointer_v<Fn>);
        fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        return fn != nullptr;
    }

private:
    void* handle_ = nullptr;
};

// A table of a library's functions, each member named and typed as the
// library's header declares it: FUNCTIONS(X) lists X(function) for each.
#define TEV_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define TEV_LIBRARY_FIND(name) found = so.find(name, #name) && found;
#define TEV_LIBRARY_TABLE(Name, FUNCTIONS)          \
    struct Name {                                   \
        FUNCTIONS(TEV_LIBRARY_FUNCTION)             \
        bool find_all(const SharedLibrary& so) {    \
            bool found = true;                      \
            FUNCTIONS(TEV_LIBRARY_FIND)             \
            return found;                           \
        }                                           \
    }

// Opens the first of the names that loads and fills the table from it:
// false when none loads or it lacks a function.
template <class Table> bool library_open(Table& table, std::initializer_list<const char*> names) {
    SharedLibrary so;
    return so.open(names) && table.find_all(so);
}

}  // namespace tev::os
