// Whole pages straight from the system, for buffers that want a fault rather than silent
// damage when something runs past their end. One file per platform implements these.
#pragma once

#include <cstddef>

namespace tess {

size_t PageSize();

// A region of `bytes` (a whole number of pages), none of it accessible; null when the
// system gives none.
void* ReservePages(size_t bytes);

// Makes the pages at `at` (inside a reserved region, whole pages) readable and writable
// and zero, whatever they held before; false when the system refused.
bool FreshZeroPages(void* at, size_t bytes);

// Gives a region from ReservePages back.
void ReleasePages(void* region, size_t bytes);

}  // namespace tess
