// Draws the start-up picture (813 x 626: a thermal-gradient field behind the program's name) and
// writes it as a JPEG file; the build embeds that file, so the program only decodes it at start.
#include "common/Helpers.h"
#include "platform/imaging/Jpeg.h"
#include "workstation/core/UDMMain.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Paints on a white canvas: a vertical blue gradient fills the top 420 rows, a radial heat spot
// sits over its right part, and the title, subtitle, start-up notice and a rule are drawn over
// them.
QImage picture()
{
    QImage pm(813, 626, QImage::Format_RGB32);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient band(0, 0, 0, 420);
    band.setColorAt(0.0, QColor(12, 24, 72));
    band.setColorAt(1.0, QColor(24, 64, 128));
    p.fillRect(QRect(0, 0, 813, 420), band);

    // The colours run from near-white at the centre through yellow, red and violet to a fully
    // transparent blue at radius 230, so the spot fades into the band behind it.
    QRadialGradient heat(QPointF(600, 210), 230);
    heat.setColorAt(0.0, QColor(255, 250, 210));
    heat.setColorAt(0.25, QColor(255, 200, 40));
    heat.setColorAt(0.5, QColor(230, 60, 20, 220));
    heat.setColorAt(0.75, QColor(120, 20, 140, 160));
    heat.setColorAt(1.0, QColor(24, 64, 128, 0));
    // The ellipse, centred at y 210 with radius 230, reaches from y -20 to 440; the clip keeps it
    // inside the 420-row band and off the white area below.
    p.setClipRect(QRect(0, 0, 813, 420));
    p.setBrush(heat);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(600, 210), 230, 230);
    p.setClipping(false);

    p.setPen(Qt::white);
    QFont title(QStringLiteral("黑体"), 34, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(48, 120, 520, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("红外热像检查工作站"));
    QFont sub(QStringLiteral("黑体"), 16);
    p.setFont(sub);
    p.drawText(QRect(50, 200, 520, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(ProgramTitle));

    p.setPen(QColor(60, 60, 60));
    QFont small(QStringLiteral("宋体"), 11);
    p.setFont(small);
    p.drawText(QRect(48, 460, 720, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("系统正在启动，请稍候……"));
    p.setPen(QColor(24, 64, 128));
    p.drawLine(48, 500, 765, 500);
    return pm;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: splashpicture <out.jpg>\n");
        return 2;
    }
    // Set before the application object exists, so the tool runs without a display; it replaces
    // any platform already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    QString error;
    // Saved at quality 92; a failure prints the saver's message and exits with 1, while a wrong
    // argument count exits with 2.
    if (!imaging::saveJpeg(picture(), QString::fromLocal8Bit(argv[1]), 92, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
