// Draws the neutral marker pictures shipped with a new installation (resources/install/标注图片):
// plain outline diagrams on which an operator places position marks until the clinic supplies its
// own. Run once when the drawings change; the JPEGs it writes are checked in.
//
//   markerpictures <folder>

#include "platform/imaging/Jpeg.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

constexpr QSize PictureSize{300, 300};
const QColor Ink(40, 40, 40);
const QColor Guide(150, 150, 150);

QFont labelFont(int pixels)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixels);
    return f;
}

void label(QPainter &p, const QRect &box, const QString &text, int pixels = 14)
{
    p.setPen(Ink);
    p.setFont(labelFont(pixels));
    p.drawText(box, Qt::AlignCenter, text);
}

void guides(QPainter &p, QPointF centre, double radius)
{
    p.setPen(QPen(Guide, 1, Qt::DashLine));
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
}

// The front of the chest as seen facing the patient: the patient's right is on the left.
void chestFront(QPainter &p)
{
    p.setPen(QPen(Ink, 2));
    QPainterPath body;
    body.moveTo(128, 20);
    body.cubicTo(128, 40, 120, 48, 96, 54);
    body.cubicTo(60, 62, 34, 70, 28, 100);
    body.lineTo(44, 280);
    body.moveTo(172, 20);
    body.cubicTo(172, 40, 180, 48, 204, 54);
    body.cubicTo(240, 62, 266, 70, 272, 100);
    body.lineTo(256, 280);
    p.drawPath(body);
    const QPointF right(100, 168), left(200, 168);
    for (const QPointF &c : {right, left}) {
        p.setPen(QPen(Ink, 2));
        p.drawEllipse(c, 46, 46);
        p.setBrush(Ink);
        p.drawEllipse(c, 3, 3);
        p.setBrush(Qt::NoBrush);
        guides(p, c, 46);
    }
    p.setPen(QPen(Guide, 1, Qt::DotLine));
    p.drawLine(150, 60, 150, 280);
    label(p, QRect(20, 250, 60, 24), QStringLiteral("右"));
    label(p, QRect(220, 250, 60, 24), QStringLiteral("左"));
}

// One breast as a clock face, seen facing the patient; the tail runs towards the armpit.
void breast(QPainter &p, bool right)
{
    const QPointF c(150, 160);
    const double r = 100;
    p.setPen(QPen(Ink, 2));
    p.drawEllipse(c, r, r);
    QPainterPath tail;
    const double side = right ? -1 : 1;
    tail.moveTo(c.x() + side * 62, c.y() - 78);
    tail.cubicTo(c.x() + side * 90, c.y() - 120, c.x() + side * 118, c.y() - 130,
                 c.x() + side * 132, c.y() - 118);
    tail.cubicTo(c.x() + side * 136, c.y() - 100, c.x() + side * 116, c.y() - 80, c.x() + side * 94,
                 c.y() - 50);
    p.drawPath(tail);
    p.setBrush(Ink);
    p.drawEllipse(c, 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Guide, 1));
    p.drawEllipse(c, 22, 22);
    guides(p, c, r);
    p.setPen(Ink);
    p.setFont(labelFont(12));
    for (int hour = 1; hour <= 12; ++hour) {
        const double a = qDegreesToRadians(90.0 - hour * 30.0);
        const QPointF at(c.x() + std::cos(a) * (r - 14), c.y() - std::sin(a) * (r - 14));
        p.drawText(QRectF(at.x() - 10, at.y() - 8, 20, 16), Qt::AlignCenter, QString::number(hour));
    }
    label(p, QRect(right ? 200 : 20, 262, 80, 26),
          right ? QStringLiteral("右乳") : QStringLiteral("左乳"));
}

// The whole body from the front.
void bodyFront(QPainter &p)
{
    p.setPen(QPen(Ink, 2));
    p.drawEllipse(QPointF(150, 34), 20, 24);
    QPainterPath body;
    body.moveTo(140, 57);
    body.lineTo(140, 68);
    body.cubicTo(118, 72, 104, 74, 100, 86); // right shoulder
    body.lineTo(84, 170);                    // outer right arm
    body.lineTo(92, 172);
    body.lineTo(108, 108); // inner right arm
    body.lineTo(112, 170); // right flank
    body.lineTo(108, 200);
    body.lineTo(118, 288); // outer right leg
    body.lineTo(134, 288);
    body.lineTo(148, 206); // crotch
    body.lineTo(152, 206);
    body.lineTo(166, 288);
    body.lineTo(182, 288); // outer left leg
    body.lineTo(192, 200);
    body.lineTo(188, 170);
    body.lineTo(192, 108); // inner left arm
    body.lineTo(208, 172);
    body.lineTo(216, 170);
    body.lineTo(200, 86);
    body.cubicTo(196, 74, 182, 72, 160, 68); // left shoulder
    body.lineTo(160, 57);
    p.drawPath(body);
    p.setPen(QPen(Guide, 1, Qt::DashLine));
    p.drawLine(150, 70, 150, 200);
    label(p, QRect(40, 262, 40, 24), QStringLiteral("右"));
    label(p, QRect(220, 262, 40, 24), QStringLiteral("左"));
}

bool write(const QDir &dir, const QString &name, const std::function<void(QPainter &)> &draw)
{
    QImage image(PictureSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    QString error;
    if (!imaging::saveJpeg(image, dir.filePath(name), 90, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: markerpictures <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    bool ok = write(dir, QStringLiteral("胸部正面.jpg"), chestFront);
    ok = write(dir, QStringLiteral("右乳.jpg"), [](QPainter &p) { breast(p, true); }) && ok;
    ok = write(dir, QStringLiteral("左乳.jpg"), [](QPainter &p) { breast(p, false); }) && ok;
    ok = write(dir, QStringLiteral("人体正面.jpg"), bodyFront) && ok;
    return ok ? 0 : 1;
}
