#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace launcher {
namespace {

// A fixed sequence, so that the stars sit in the same places on every run.
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

  private:
    uint32_t state_;
};

QPolygonF Hexagon(QPointF centre, double radius) {
    QPolygonF hex;
    for (int i = 0; i < 6; ++i) {
        double a = M_PI / 3.0 * i + M_PI / 6.0;
        hex << QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
    return hex;
}

// Seven hexagons, one in the middle and six around it: the tessellated emblem.
void DrawEmblem(QPainter& p, QPointF centre, double radius, double lineWidth) {
    const QColor gold(232, 184, 76);
    const double step = radius * std::sqrt(3.0);
    QVector<QPointF> centres{centre};
    for (int i = 0; i < 6; ++i) {
        double a = M_PI / 3.0 * i;
        centres << QPointF(centre.x() + step * std::cos(a), centre.y() + step * std::sin(a));
    }
    for (int i = 0; i < centres.size(); ++i) {
        QRadialGradient fill(centres[i], radius);
        fill.setColorAt(0, i == 0 ? QColor(120, 220, 255, 220) : QColor(70, 110, 190, 150));
        fill.setColorAt(1, QColor(20, 30, 70, 90));
        p.setBrush(fill);
        p.setPen(QPen(gold, lineWidth));
        p.drawPolygon(Hexagon(centres[i], radius * 0.92));
    }
}

void DrawStars(QPainter& p, int width, int height) {
    Lcg rng(0x7e55a2a1u);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 220; ++i) {
        double x = rng.Next() * width, y = rng.Next() * height;
        int bright = 110 + static_cast<int>(rng.Next() * 145);
        double size = rng.Next() < 0.9 ? 0.8 : 1.6;
        p.setBrush(QColor(bright, bright, std::min(255, bright + 30)));
        p.drawEllipse(QPointF(x, y), size, size);
    }
}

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

    for (auto [x, y, r, colour] : {std::tuple{250.0, 70.0, 110.0, QColor(40, 150, 170, 70)},
                                   std::tuple{300.0, 200.0, 90.0, QColor(170, 40, 140, 60)}}) {
        QRadialGradient cloud(QPointF(x, y), r);
        cloud.setColorAt(0, colour);
        cloud.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(img.rect(), cloud);
    }
    DrawStars(p, kTitleWidth, kTitleHeight);
    DrawPlanet(p);
    DrawEmblem(p, QPointF(kTitleWidth / 2.0, 78), 22, 2.0);

    QFont small("Trebuchet MS");
    small.setPixelSize(15);
    small.setBold(true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 7);
    p.setFont(small);
    p.setPen(QColor(190, 210, 255));
    p.drawText(QRect(0, 150, kTitleWidth, 22), Qt::AlignHCenter, "VEXMOOR");

    QFont big("Trebuchet MS");
    big.setPixelSize(44);
    big.setBold(true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QPainterPath title;
    title.addText(0, 0, big, "TESSARAL");
    QRectF box = title.boundingRect();
    title.translate((kTitleWidth - box.width()) / 2.0 - box.left(), 214);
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
    QImage img(32, 32, QImage::Format_RGB888);
    img.fill(QColor(8, 10, 28));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawEmblem(p, QPointF(16, 16), 5.4, 1.0);
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

}  // namespace launcher
