// Kept out of the VKRUtil library itself: a shipped program that dropped the templates
// would leave every loaded table pointing at freed parents.
#include "vkr/variable_table.h"

namespace vkr {

void VariableTableMgr::ReleaseAllTemplates() {
    templates_.clear();
    owned_.clear();
}

}  // namespace vkr
