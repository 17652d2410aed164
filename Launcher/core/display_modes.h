// Display modes offered in the options dialog's size list.
#pragma once

#include <string>
#include <vector>

namespace launcher {

struct DisplayMode {
    int width = 0;
    int height = 0;
};

// "W x H" texts, each distinct size once, in the order the display first reports it.
std::vector<std::string> DistinctModeTexts(const std::vector<DisplayMode>& modes);

}  // namespace launcher
