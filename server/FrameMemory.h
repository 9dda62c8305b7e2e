#pragma once

namespace zentari::server {

// Tracking frees and takes again every frame some megabytes of buffers the
// size of a frame (the decoded image, the corner measure's planes). By
// default the allocator hands such memory back to the kernel as soon as it
// is free and faults it in again, page by page, on the next frame, which makes
// feature selection twice as slow. This keeps buffers of up to 32 MiB on
// the allocator's heaps and up to 64 MiB of free memory at their top, for
// the whole process: call it once at start, before any thread.
void KeepFreedFrameMemory();

}  // namespace zentari::server
