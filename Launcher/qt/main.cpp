/*
 * Runs the launcher's main window over a program starter and a display mode source, and quits when
 * the window asks to end.
 */
#include <QApplication>

#include "artwork.h"
#include "display_mode_source.h"
#include "main_window.h"
#include "program_starter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setWindowIcon(launcher::LauncherIcon());
    launcher::DetachedStarter starter;
    launcher::SystemDisplayModes modes;
    launcher::MainWindow main(starter, modes);
    // Queued, so quit runs from the event loop after the emitting handler has returned.
    QObject::connect(&main, &launcher::MainWindow::endRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    main.show();
    return app.exec();
}
