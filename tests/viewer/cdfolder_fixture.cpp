// Writes a sample CD folder for trying the viewer by hand: cdfolder_fixture <folder>
// (the folder must not hold a database yet). Copy the viewer's executable into it to run it.

#include "common/AppPaths.h"
#include "tests/support/CdFolder.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // QPainter text in the pictures needs the GUI
    // A wrong argument count exits with code 2 after printing the usage.
    if (argc != 2) {
        std::fprintf(stderr, "usage: cdfolder_fixture <folder>\n");
        return 2;
    }
    // A relative folder argument is made absolute, so the path printed at the end is absolute.
    // mkpath also creates any missing parent folders.
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(root);
    const QDate today = QDate::currentDate();
    // Dates are taken relative to the current day, so the exam dated today and the later one stay
    // that way on any run. With today 2024-03-15, day(-2) is "2024-03-13" and number(-2, 1) is
    // "20240313-000001".
    const auto day = [&today](int offset) { return today.addDays(offset).toString(QStringLiteral("yyyy-MM-dd")); };
    const auto number = [&today](int offset, int serial) {
        return today.addDays(offset).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-%1").arg(serial, 6, 10, QLatin1Char('0'));
    };

    testing::CdFolderBuilder cd(root);
    testing::CdExam a;
    a.jcbh = number(-2, 1);
    a.jcsj = day(-2);
    a.xm = QStringLiteral("王秀兰");
    a.images = {QStringLiteral("20240101090000001.jpg"), QStringLiteral("20240101090000002.jpg"),
                QStringLiteral("20240101090000003.JPG")};
    // This key differs from the second image's file name only in letter case.
    a.names = {{QStringLiteral("20240101090000002.JPG"), QStringLiteral("左乳外上象限")}};
    a.marked = {QStringLiteral("20240101090000001.jpg")};
    a.clips = {QStringLiteral("20240101090500000.avi")};
    a.findings = QStringLiteral("双侧乳腺红外图像对称，未见明显异常热区。");
    cd.addExam(a);

    testing::CdExam b;
    b.jcbh = number(0, 1);
    b.jcsj = day(0);
    b.xm = QStringLiteral("李春梅");
    b.images = {QStringLiteral("20240102100000001.jpg"), QStringLiteral("20240102100000002.jpg"),
                QStringLiteral("20240102100000003.jpg"), QStringLiteral("20240102100000004.jpg"),
                QStringLiteral("20240102100000005.jpg")};
    b.names = {{QStringLiteral("20240102100000001.jpg"), QStringLiteral("正位")},
               {QStringLiteral("20240102100000003.jpg"), QStringLiteral("右侧位")}};
    b.clips = {QStringLiteral("20240102100500000.avi"), QStringLiteral("20240102101000000.avi")};
    b.findings = QStringLiteral("右乳内上象限见片状高温区，边界欠清。");
    cd.addExam(b);

    testing::CdExam booking;
    booking.jcbh = number(0, 2);
    booking.jcsj = day(0);
    // zt1 "0" marks this exam as a booking, the same as the booking row of the viewer's test
    // fixture, and it gets no exam folder.
    booking.zt1 = QStringLiteral("0");
    booking.xm = QStringLiteral("预约患者");
    booking.makeFolder = false;
    cd.addExam(booking);

    testing::CdExam future;
    // Dated three days after today.
    future.jcbh = number(3, 1);
    future.jcsj = day(3);
    future.xm = QStringLiteral("未来日期");
    future.images = {QStringLiteral("20240105110000001.jpg")};
    cd.addExam(future);

    // The description's dates run from the earliest exam to the latest, and its lines are
    // separated by "\r\n".
    cd.writeDescription(QStringLiteral("本光盘包含 %1 至 %2 的检查资料。\r\n共 3 位患者。\r\n请妥善保管。")
                            .arg(day(-2), day(3)));
    // Called last, once every exam and the description have been added. The printed root then
    // tells the caller where the folder was written.
    cd.finish();
    std::printf("%s\n", qPrintable(root));
    return 0;
}
