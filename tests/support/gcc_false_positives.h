// GCC 12 warns, wrongly, that an inlined std::string concatenation with a
// literal (operator+) may copy overlapping bytes (-Wrestrict). These bracket
// the statements it fires on; other compilers see nothing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define VISTREL_GCC_RESTRICT_FALSE_POSITIVE_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VISTREL_GCC_RESTRICT_FALSE_POSITIVE_END _Pragma("GCC diagnostic pop")
#else
#define VISTREL_GCC_RESTRICT_FALSE_POSITIVE_BEGIN
#define VISTREL_GCC_RESTRICT_FALSE_POSITIVE_END
#endif
