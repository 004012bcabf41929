// Read before every file of the page's build: what the C++ library of
// Debian's Emscripten (libc++ of LLVM 14) lacks of C++20 and the program
// uses, so that the program's sources compile unchanged.
#pragma once

#include <memory>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
// An array whose elements are left uninitialised, as C++20 has it.
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif
