// For tests of the game-name layer only.
#pragma once

#include <filesystem>

namespace tess {

// The name that a whole-file write of `target` takes for its temporary file with this
// process's number and the counter value n.
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target, unsigned n);

}  // namespace tess

namespace tess::testing {

// Switches the kernel's folder-change watches on (the default) or off, and forgets every
// kept folder listing; without watches a listing is checked by its folder's times alone.
void UseFolderWatches(bool on);

}  // namespace tess::testing
