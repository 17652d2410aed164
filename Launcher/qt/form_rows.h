// A form's rows turned into Qt widgets, as the Win32 front end turns them into windows.
#pragma once

#include "form_layouts.h"

class QWidget;

namespace launcher {

// Creates a widget for each row inside `form` (or inside the row's container, created by an
// earlier row), back to front, each with the row's name, place, caption, font, colour,
// alignment and visibility. Items, ranges and handlers are the form's own to add. Builds
// the kinds of the options dialog's rows: frames, panels, buttons, option buttons, check
// boxes, labels, lists, the mode combo box, text boxes and track bars.
void BuildRows(QWidget* form, const FormLayout& layout);

}  // namespace launcher
