// The four Pennix drawing suites. The framework only acquires and releases
// them as a group; their functions belong to the drawing library.
#pragma once

#include "lumora/LF_Param.h"
#include "lumora/LF_Records.h"
#include "lumora/LF_Types.h"
#include "lumora/LF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// The name string and version number form the pair that goes with the table type below them, and
// the version also ends the type's name.
#define PENNIX_DRAWSUITE1_NAME "PENNIX Draw Suite"
#define PENNIX_DRAWSUITE1_VERSION 1
// The table holds only reserved slots and offers no drawing function to call through this type.
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
} PENNIX_DrawSuite1;

#define PENNIX_SUPPLIERSUITE1_NAME "PENNIX Supplier Suite"
#define PENNIX_SUPPLIERSUITE1_VERSION 1
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
} PENNIX_SupplierSuite1;

// This suite is at version 2 while the other three are at 1, so its number can't be copied from a
// neighbour.
#define PENNIX_SURFACESUITE2_NAME "PENNIX Surface Suite"
#define PENNIX_SURFACESUITE2_VERSION 2
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
} PENNIX_SurfaceSuite2;

#define PENNIX_PATHSUITE1_NAME "PENNIX Path Suite"
#define PENNIX_PATHSUITE1_VERSION 1
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
} PENNIX_PathSuite1;

#ifdef __cplusplus
}
// Each table must be exactly four pointers wide, 32 bytes where a pointer takes 8, so a slot added
// or dropped stops a C++ build.
static_assert(sizeof(PENNIX_DrawSuite1) == 4 * sizeof(void*));
static_assert(sizeof(PENNIX_SupplierSuite1) == 4 * sizeof(void*));
static_assert(sizeof(PENNIX_SurfaceSuite2) == 4 * sizeof(void*));
static_assert(sizeof(PENNIX_PathSuite1) == 4 * sizeof(void*));
#endif
