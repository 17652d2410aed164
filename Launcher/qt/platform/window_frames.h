// What the window manager may do with a form, said in the window system's own hints.
#pragma once

#include <QMargins>
#include <QPoint>
#include <optional>

class QWidget;

namespace launcher {

// None of the forms can be minimised, maximised or resized; Main can be moved, the hints
// have a close box and nothing else.
enum class FrameRules { MoveOnly, Nothing, CloseOnly };

// Sets the Motif and EWMH hints for the rules on the form's native window (creating it),
// before the window manager first maps it. Nothing on platforms without them.
void SetWindowManagerHints(QWidget* w, FrameRules rules);

// The frame the window manager will put round the form's unmapped native window, asked for
// before mapping; none when the window manager does not say.
std::optional<QMargins> RequestFrameExtents(QWidget* w);

// Whether the window system shows the form now (mapped under its frame), and where its
// client area lies on the screen; this may run ahead of what the toolkit has been told.
// Where it cannot say, the toolkit's own view.
bool ShownOnScreen(QWidget* w, QPoint* clientOrigin);

}  // namespace launcher
