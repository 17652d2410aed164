// Simulator mission detection and the score-board upload.
#pragma once

#include "score_upload.h"
#include "score_url.h"
#include "sim_mission.h"
