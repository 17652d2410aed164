// What a person checks on a picture of a form's client area, read from its pixels: the
// area's size, the title picture in its box, the colours of the hints' labels, the help
// topic on show. Each check returns what is wrong, or an empty text.
#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "artwork.h"
#include "form_layouts.h"
#include "twips.h"

namespace launcher::testing {

// The share of the pixels of `part` that the picture holds at `at` as well.
inline double ShareMatching(const QImage& picture, QPoint at, const QImage& part) {
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    const QImage b = part.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QPoint p(at.x() + x, at.y() + y);
            same += a.rect().contains(p) && a.pixel(p) == b.pixel(x, y);
        }
    const qint64 all = static_cast<qint64>(b.width()) * b.height();
    return all ? static_cast<double>(same) / static_cast<double>(all) : 0.0;
}

inline QString ClientSizeIs(const QImage& client, const FormLayout& form) {
    const QSize want(Px(form.width), Px(form.height));
    if (client.size() == want) return {};
    return QStringLiteral("%1: client area %2x%3, laid out %4x%5")
        .arg(QString::fromLatin1(form.name))
        .arg(client.width())
        .arg(client.height())
        .arg(want.width())
        .arg(want.height());
}

// The title picture, pixel for pixel, centred in the main window's Logo box.
inline QString TitlePictureShown(const QImage& client, const QWidget* main) {
    const auto* logo = main->findChild<const QLabel*>(QStringLiteral("Logo"));
    if (!logo) return QStringLiteral("no Logo box");
    const QImage title = TitlePicture();
    const QRect inside = logo->contentsRect();
    const QPoint at = logo->pos() + inside.topLeft() +
                      QPoint((inside.width() - title.width()) / 2, (inside.height() - title.height()) / 2);
    const double share = ShareMatching(client, at, title);
    if (share >= 0.99) return {};
    return QStringLiteral("the Logo box shows %1 % of the title picture").arg(share * 100, 0, 'f', 1);
}

// How far a pixel leans to the strongest channel of a pure colour (red, green or blue):
// that channel less the larger of the other two. Text in the colour, smoothed against a
// grey background, leans by the glyph's coverage times 255.
inline int Leaning(QRgb pixel, QRgb pure) {
    const int c[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    const int t[3] = {qRed(pure), qGreen(pure), qBlue(pure)};
    const int k = static_cast<int>(std::max_element(t, t + 3) - t);
    return c[k] - std::max(c[(k + 1) % 3], c[(k + 2) % 3]);
}

inline int PixelsLeaningTo(const QImage& picture, const QRect& r, QRgb pure) {
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            n += Leaning(img.pixel(x, y), pure) >= 96;
    return n;
}

// Each label of a hint form written in its row's colour (blue, or red for the warning):
// its text shows that colour and not the other.
inline QString LabelColoursShown(const QImage& client, const QWidget* hint, const FormLayout& form) {
    QString wrong;
    for (const ControlLayout& row : form.controls) {
        const auto* label = hint->findChild<const QLabel*>(QString::fromLatin1(row.name));
        if (!label) return QStringLiteral("%1: no label %2").arg(form.name, row.name);
        const QRgb own = static_cast<QRgb>(row.colour);
        const QRgb other = static_cast<QRgb>(row.colour == kTextRed ? kTextBlue : kTextRed);
        const int inOwn = PixelsLeaningTo(client, label->geometry(), own);
        const int inOther = PixelsLeaningTo(client, label->geometry(), other);
        if (inOwn < 20 || inOther > 0)
            wrong += QStringLiteral("%1 %2: %3 pixels in its colour #%4, %5 in #%6; ")
                         .arg(form.name, row.name)
                         .arg(inOwn)
                         .arg(row.colour, 6, 16, QChar('0'))
                         .arg(inOther)
                         .arg(static_cast<int>(other), 6, 16, QChar('0'));
    }
    return wrong;
}

// After a click on each topic's link, the help viewer's picture shows at the frames' place
// that topic as a viewer showing it draws it, and no other.
inline QString TopicsShown(const std::vector<QImage>& afterClicks, const std::vector<QImage>& references,
                           const QRect& place) {
    QString wrong;
    for (std::size_t i = 0; i < afterClicks.size(); ++i)
        for (std::size_t j = 0; j < references.size(); ++j) {
            const double share = ShareMatching(afterClicks[i], place.topLeft(), references[j].copy(place));
            if (i == j ? share < 0.99 : share > 0.98)
                wrong += QStringLiteral("after link %1 the frames' place is %2 % topic %3; ")
                             .arg(i)
                             .arg(share * 100, 0, 'f', 1)
                             .arg(j);
        }
    return wrong;
}

}  // namespace launcher::testing
