// Whole pages straight from the system, for buffers that want a fault rather than silent
// damage when something runs past their end. One file per platform implements these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tess {

size_t PageSize();

// A region of `bytes` (a whole number of pages), none of it accessible; null when the
// system gives none.
void* ReservePages(size_t bytes);

// Makes `count` runs of `runBytes` (whole pages) at region + i * stride (inside a reserved
// region) readable, writable and zero, whatever they held before; the pages between stay
// inaccessible. False when the system refused. `backing` is the platform's record of how
// the runs are held: 0 before the first call, kept by the caller between calls.
bool FreshZeroRuns(void* region, size_t stride, size_t runBytes, size_t count, intptr_t& backing);

// Gives a region from ReservePages back, with its backing.
void ReleasePages(void* region, size_t bytes, intptr_t backing);

}  // namespace tess
