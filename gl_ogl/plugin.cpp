// The shared library's own unit: the exports come from the core archive, which is
// linked whole so that they are all present.
#include "exports.h"
