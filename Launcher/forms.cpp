#include "forms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace launcher {

namespace {

// Where the forms' Windows fonts are missing, a narrow family keeps the captions inside
// the places that were laid out for them.
void InstallFontSubstitutes() {
    static const bool installed = [] {
        const QStringList narrow = {QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")};
        QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"), narrow);
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
        return true;
    }();
    (void)installed;
}

}  // namespace

QFont FormFont(const char* family, double points, bool bold, bool underline) {
    InstallFontSubstitutes();
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QFont DialogFont() { return FormFont("MS Sans Serif", 8.25); }

void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

Qt::WindowFlags FixedFormFlags(Qt::WindowFlags base) {
    return base | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
}

void CentreOnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect avail = screen->availableGeometry();
    QSize outer = w->frameGeometry().size();
    w->move(avail.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

}  // namespace launcher
