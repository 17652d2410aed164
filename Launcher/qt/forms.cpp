/*
 * Shared helpers for the look of the forms: fonts sized the way the Windows forms expect, narrow
 * substitutes for missing Windows families, a text colour set in a widget's palette, and window
 * flags for fixed-size forms.
 */
#include "forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace launcher {

namespace {

// Where the forms' Windows fonts are missing, a narrow family keeps the captions inside
// the places that were laid out for them.
void InstallFontSubstitutes() {
    // The static initialiser runs the substitutions only once per process, however many fonts are
    // made.
    static const bool installed = [] {
        const QStringList narrow = {QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")};
        QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"), narrow);
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
        return true;
    }();
    (void)installed;
}

double LogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A missing screen or a reading of zero or less falls back to 96, the scale at which sizes
    // stay unchanged.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0;
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

QFont FormFont(const char* family, double points, bool bold, bool underline) {
    InstallFontSubstitutes();
    QFont f(QString::fromLatin1(family));
    // Point sizes are scaled by 96 over the logical DPI. At 120 DPI, an 8.25-point font becomes
    // 6.6 points and keeps the 11-pixel size it had at 96 DPI.
    f.setPointSizeF(points * 96.0 / LogicalDpi());
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QFont DialogFont() { return FormFont("MS Sans Serif", 8.25); }

void SetTextColour(QWidget* w, const QColor& colour) {
    // Setting the window, button and edit text roles covers labels, buttons, check boxes and text
    // fields alike.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

Qt::WindowFlags FixedFormFlags(Qt::WindowFlags base) {
    // CustomizeWindowHint drops the default title-bar buttons, leaving the title from
    // WindowTitleHint, and the last hint asks for a frame that cannot be resized.
    return base | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
}

}  // namespace launcher
