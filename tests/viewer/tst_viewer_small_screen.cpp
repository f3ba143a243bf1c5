// The viewer's window maximised on the small screens clinics have, 1024 × 768 and, with the
// environment's TARNIX_SCREEN (such as "1366x768"), any other, with window frames: the whole
// window, its frame included, lies on the work area, and it leaves room for a window manager's
// title bar; the report editor and the image strip show to their last pixel.

#include "tests/support/OffscreenScreen.h"
#include "tests/viewer/ViewerFixture.h"

#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdlib>

using testing::ViewerFixture;

namespace {

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestViewerSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void wholeWindowOnTheScreen()
    {
        ViewerFixture f;
        f.addStandardExams();
        TFrmMain &w = f.start(false);
        const QRect area = w.screen()->availableGeometry();
        // A window manager's title bar and borders: the window's smallest size leaves them room.
        const QSize smallest = w.layout()->totalMinimumSize();
        QVERIFY2(smallest.width() <= area.width() - 8 && smallest.height() <= area.height() - 32,
                 qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));

        w.setGeometry(area);
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.FormShow();
        QCoreApplication::processEvents();
        QTRY_VERIFY2(area.contains(w.frameGeometry()), qPrintable(rectText(w.frameGeometry())));
        QVERIFY(w.frameGeometry().width() < area.width() + 1);

        // The right and bottom edges of the window's contents are painted inside the window.
        const QImage shot = w.grab().toImage();
        for (const QWidget *part : {static_cast<const QWidget *>(w.xpPC1), static_cast<const QWidget *>(w.xpPC2)}) {
            const QRect r(part->mapTo(&w, QPoint(0, 0)), part->size());
            QVERIFY2(QRect(QPoint(0, 0), shot.size()).contains(r), qPrintable(part->objectName() + rectText(r)));
            QVERIFY2(r.bottom() <= w.height() - 1 && r.right() <= w.width() - 1,
                     qPrintable(part->objectName() + rectText(r)));
        }
        // The video area keeps the picture's proportions.
        QVERIFY(std::abs(w.pnlVideo->width() * 3 - w.pnlVideo->height() * 4) < 4);
    }

    // Findings of twelve lines, as painted in the maximised window: at least six whole lines show
    // under the video area, which gives up height for them and keeps its four to three.
    void sixLinesOfFindingsShow()
    {
        ViewerFixture f;
        testing::CdExam exam;
        exam.jcbh = QStringLiteral("20240315-000001");
        exam.jcsj = QStringLiteral("2024-03-15");
        exam.images = {QStringLiteral("a.jpg")};
        QStringList lines;
        for (int i = 1; i <= 12; ++i)
            lines << QStringLiteral("第%1行：甲状腺右叶可见低回声结节，边界清。").arg(i);
        exam.findings = lines.join(QLatin1Char('\n'));
        f.cd.addExam(exam);
        TFrmMain &w = f.start(false);
        const QRect area = w.screen()->availableGeometry();
        w.setGeometry(area);
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.FormShow();
        QTRY_VERIFY(w.reCSSJ->toPlainText().contains(QStringLiteral("第12行")));
        QCoreApplication::processEvents();

        // Lines of ink in the editor's visible part, each whole: a line cut by the bottom edge
        // does not count.
        const QImage shot = w.grab().toImage();
        const QWidget *view = w.reCSSJ->viewport();
        const QRect r = QRect(view->mapTo(&w, QPoint(0, 0)), view->size()) & shot.rect();
        int whole = 0;
        bool inLine = false;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            bool ink = false;
            for (int x = r.left(); x <= r.right() && !ink; ++x)
                ink = qGray(shot.pixel(x, y)) < 128;
            if (ink && !inLine && y == r.bottom())
                break;
            if (!ink && inLine)
                ++whole;
            inLine = ink;
        }
        QVERIFY2(whole >= 6, qPrintable(QStringLiteral("%1 whole lines of findings show in %2")
                                            .arg(whole).arg(rectText(r))));
        QVERIFY(std::abs(w.pnlVideo->width() * 3 - w.pnlVideo->height() * 4) < 4);
        QVERIFY(area.contains(w.frameGeometry()));
    }
};

int main(int argc, char *argv[])
{
    QSize size(1024, 768);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(qEnvironmentVariable("TARNIX_SCREEN"));
    if (m.hasMatch())
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    const QString config = testing::UseOffscreenScreen(size, true);
    QApplication app(argc, argv);
    if (!config.isEmpty())
        QFile::remove(config);
    TestViewerSmallScreen tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_viewer_small_screen.moc"
