// DEPMAN_EXPORT marks what a shared libdepman exports; everything else in
// the library (its internals) is compiled with hidden visibility.
//
// A class is marked as a whole, so that its vtable and typeinfo are one and
// the same on both sides of the library: a dynamic_cast, or a catch of an
// exception, on a type made on the other side depends on it. That holds for
// class templates too (Box<T>), whose instantiations exist on both sides.
//
// The build defines DEPMAN_SHARED for the library and for everything that
// links a shared libdepman; in a static build the macro is empty. The marks
// are GCC/Clang visibility attributes: on ELF and Mach-O a marked symbol is
// the same for the library and its consumers, so one macro serves both.
#pragma once

#if defined(DEPMAN_SHARED) && (defined(__GNUC__) || defined(__clang__))
#define DEPMAN_EXPORT __attribute__((visibility("default")))
#else
#define DEPMAN_EXPORT
#endif
