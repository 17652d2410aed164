#include "program_starter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "tess/game_files.h"

namespace launcher {

bool DetachedStarter::Start(const QString& program, StartWindow) {
    // Only a plain name of the working folder: the program never comes from a search path.
    const std::string name = program.toStdString();
    if (!IsPlainProgramName(name)) return false;
    if (!tess::GameFileExists(name)) return false;
    const QString folder = QDir::currentPath();
    const QString path = QFileInfo(QDir(folder), QString::fromStdString(tess::ResolveGameName(name).string()))
                             .absoluteFilePath();
    // The window state has no meaning for a program on this platform.
    return QProcess::startDetached(path, {}, folder);
}

}  // namespace launcher
