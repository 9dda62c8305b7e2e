/*
 * Sets two glibc malloc thresholds, which also stops glibc adjusting them itself.
 */
#include "server/FrameMemory.h"

#include <malloc.h>

namespace zentari::server {

void KeepFreedFrameMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace zentari::server
