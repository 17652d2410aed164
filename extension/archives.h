// Archives and start-up: the archive format, the registry with its lookup rule, the
// tess_1.cfg reader and the host start-up hook.
#pragma once

#include "archive_registry.h"
#include "startup.h"
#include "tess1_config.h"
#include "tre_format.h"
