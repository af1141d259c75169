#pragma once

// MURVEL_ADDRESS_SANITIZER is defined when the code is compiled with AddressSanitizer: g++ names it by a
// macro, clang before 16 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define MURVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MURVEL_ADDRESS_SANITIZER 1
#endif
#endif
