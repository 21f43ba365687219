#pragma once
// Routines of outside libraries declared by the program (Declare ... Lib "name"). The library is
// looked for and the routine bound at the first call, not before, so a program runs until it
// actually needs a library that is missing. A failed binding is not remembered: every call tries
// again and fails again until the library appears.
//
// A library name "remote.dll" is looked for as "remote.dll" and "libremote.so" (also in lower
// case), in this order of folders: the executable's folder, the system directory, then the
// loader's own search path. A name holding a "/" is taken as that file only.

#include <string>
#include <utility>
#include <vector>

namespace vb {

// The file names a declared library name may stand for, most likely first.
std::vector<std::string> libraryFileNames(const std::string& library);

// One routine of one library, bound at the first successful call.
class LazySymbol {
public:
    LazySymbol(std::string library, std::string entry)
        : m_library(std::move(library)), m_entry(std::move(entry))
    {
    }
    LazySymbol(const LazySymbol&) = delete;
    LazySymbol& operator=(const LazySymbol&) = delete;
    ~LazySymbol();

    // The routine's address; raises 53 when the library is not found, 48 when a file of that
    // name is found but does not load, 453 when the library has no such routine.
    void* resolve();
    bool isBound() const noexcept { return m_address != nullptr; }
    const std::string& library() const noexcept { return m_library; }
    const std::string& entry() const noexcept { return m_entry; }

private:
    std::string m_library;
    std::string m_entry;
    void* m_handle = nullptr;
    void* m_address = nullptr;
};

template <class Signature>
class DeclaredRoutine;

// A declared routine with its declared C signature, e.g. DeclaredRoutine<int16_t()> for a
// routine without arguments and with a 16-bit integer result.
template <class R, class... Args>
class DeclaredRoutine<R(Args...)> {
public:
    DeclaredRoutine(std::string library, std::string entry) : m_symbol(std::move(library), std::move(entry)) {}

    // Calls the routine, binding it first when needed (errors as LazySymbol::resolve).
    R operator()(Args... args)
    {
        auto* routine = reinterpret_cast<R (*)(Args...)>(m_symbol.resolve());
        return routine(std::forward<Args>(args)...);
    }
    bool isBound() const noexcept { return m_symbol.isBound(); }

private:
    LazySymbol m_symbol;
};

}  // namespace vb
