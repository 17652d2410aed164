// For tests of the game-name layer only.
#pragma once

namespace tess::testing {

// Switches the kernel's folder-change watches on (the default) or off, and forgets every
// kept folder listing; without watches a listing is checked by its folder's times alone.
void UseFolderWatches(bool on);

}  // namespace tess::testing
