/*
 * Turns the display's reported modes into the size list's texts, keeping each distinct text only
 * where it first appears.
 */
#include "display_modes.h"

#include <algorithm>

#include "option_files.h"

namespace launcher {

std::vector<std::string> DistinctModeTexts(const std::vector<DisplayMode>& modes) {
    std::vector<std::string> texts;
    for (const DisplayMode& m : modes) {
        std::string text = ModeText(m.width, m.height);
        // A linear lookup keeps first-seen order and drops repeats.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace launcher
