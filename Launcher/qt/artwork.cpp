/*
 * Paints the launcher's title picture and its icon with QPainter, using the emblem cells, stars
 * and fixed positions that the core supplies. TitlePicture paints its layers in order, so each
 * later layer covers the earlier ones: a vertical sky gradient, two soft colour clouds, the stars,
 * a ringed planet, the emblem, a small line of text, the large title and a gold rule. LauncherIcon
 * paints only the emblem on a flat dark fill. Both paint into RGB888 images, which have no alpha
 * channel, so every translucent colour is blended onto what is already painted.
 */
#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <tuple>

namespace launcher {
namespace {

QPointF Q(ArtPoint p) { return QPointF(p.x, p.y); }

// Fills each cell with a radial gradient of the emblem's radius round the cell's centre and
// outlines it in gold. Only the first cell that EmblemCells yields gets the brighter, more opaque
// middle colour, because the flag is cleared after the first pass.
void DrawEmblem(QPainter& p, ArtPoint centre, double radius, double lineWidth) {
    const QColor gold(232, 184, 76);
    bool middle = true;
    for (const EmblemCell& cell : EmblemCells(centre, radius)) {
        QRadialGradient fill(Q(cell.centre), radius);
        fill.setColorAt(0, middle ? QColor(120, 220, 255, 220) : QColor(70, 110, 190, 150));
        fill.setColorAt(1, QColor(20, 30, 70, 90));
        p.setBrush(fill);
        p.setPen(QPen(gold, lineWidth));
        QPolygonF hex;
        for (ArtPoint corner : cell.corners) hex << Q(corner);
        p.drawPolygon(hex);
        middle = false;
    }
}

// Big stars get a radius of 1.6 pixels and the others 0.8. Red and green share the star's grey
// value while blue is set on its own, so a star can lean towards blue.
void DrawStars(QPainter& p) {
    p.setPen(Qt::NoPen);
    for (const TitleStar& s : TitleStars()) {
        p.setBrush(QColor(s.grey, s.grey, s.blue));
        const double size = s.big ? 1.6 : 0.8;
        p.drawEllipse(QPointF(s.x, s.y), size, size);
    }
}

// The light centre of the body gradient sits up and to the right of the disc's centre, so the
// planet looks lit from there. The ring is a 150 by 26 ellipse drawn in a frame moved to the
// planet's centre and turned 14 degrees anticlockwise. The save and restore keep that transform
// from reaching later layers.
void DrawPlanet(QPainter& p) {
    const QPointF centre(62, 238);
    QRadialGradient body(QPointF(92, 200), 120);
    body.setColorAt(0, QColor(230, 140, 90));
    body.setColorAt(0.45, QColor(150, 60, 60));
    body.setColorAt(1, QColor(20, 6, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(centre, 96, 96);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(240, 200, 150, 150), 3));
    p.save();
    p.translate(centre);
    p.rotate(-14);
    p.drawEllipse(QPointF(0, 0), 150, 26);
    p.restore();
}

}  // namespace

QImage TitlePicture() {
    QImage img(kTitleWidth, kTitleHeight, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kTitleHeight);
    sky.setColorAt(0, QColor(6, 8, 24));
    sky.setColorAt(1, QColor(28, 12, 44));
    p.fillRect(img.rect(), sky);

    // Each cloud is a radial gradient that fades to full transparency at radius r. It is filled
    // over the whole image, so only the area near its centre shows.
    for (auto [x, y, r, colour] : {std::tuple{250.0, 70.0, 110.0, QColor(40, 150, 170, 70)},
                                   std::tuple{300.0, 200.0, 90.0, QColor(170, 40, 140, 60)}}) {
        QRadialGradient cloud(QPointF(x, y), r);
        cloud.setColorAt(0, colour);
        cloud.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(img.rect(), cloud);
    }
    DrawStars(p);
    DrawPlanet(p);
    DrawEmblem(p, kTitleEmblemCentre, kTitleEmblemRadius, 2.0);

    QFont small("Trebuchet MS");
    small.setPixelSize(15);
    small.setBold(true);
    // Absolute letter spacing adds 7 pixels between the letters of the small line.
    small.setLetterSpacing(QFont::AbsoluteSpacing, 7);
    p.setFont(small);
    p.setPen(QColor(190, 210, 255));
    p.drawText(QRect(0, 150, kTitleWidth, 22), Qt::AlignHCenter, "VEXMOOR");

    QFont big("Trebuchet MS");
    big.setPixelSize(44);
    big.setBold(true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QPainterPath title;
    // The large title is built as a path so that it can be outlined and filled with a gradient.
    // Its bounding box is measured at the origin, and it is then shifted to be centred
    // horizontally, with the box's left offset removed and its baseline at y 214.
    title.addText(0, 0, big, "TESSARAL");
    QRectF box = title.boundingRect();
    title.translate((kTitleWidth - box.width()) / 2.0 - box.left(), 214);
    // The gradient runs from y 178 to 216, across the glyphs above the baseline, pale at the top
    // and deep orange at the bottom.
    QLinearGradient goldFill(0, 178, 0, 216);
    goldFill.setColorAt(0, QColor(255, 236, 160));
    goldFill.setColorAt(1, QColor(200, 120, 30));
    p.setPen(QPen(QColor(40, 14, 4), 2.5));
    p.setBrush(goldFill);
    p.drawPath(title);

    p.setPen(QPen(QColor(232, 184, 76, 180), 1));
    p.drawLine(QPointF(60, 232), QPointF(kTitleWidth - 60, 232));
    return img;
}

QIcon LauncherIcon() {
    QImage img(kIconSide, kIconSide, QImage::Format_RGB888);
    img.fill(QColor(8, 10, 28));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawEmblem(p, kIconEmblemCentre, kIconEmblemRadius, 1.0);
    // The painter is ended before the image is turned into a pixmap, so all painting is finished
    // when the image is read.
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

}  // namespace launcher
