// The viewer on a CD folder of 100,000 examinations with report texts (the 1,000 newest with ten
// pictures each), built once per run:
// - its start through the folder's launcher, from starting `sh Veltrim.sh` until the main window
//   is mapped and first drawn into (the X server's DAMAGE extension reports it), against a bare Qt
//   window started the same way and timed the same way: a process that makes the application
//   object and one empty window is the least any Qt program does before it shows (needs DISPLAY,
//   e.g. under xvfb-run, and the collected bundle, build/app/viewer);
// - stepping between examinations (F8 on the main window), each step until the
//   examination is shown with all its thumbnails decoded, against reading the same from the
//   database and the disc directly: the neighbouring row, its image names, the folder's listing
//   and the ten thumbnails, decoded one after the other.
// Each reports `ratio`, project ÷ anchor, measured in the same run.
#include "bench/BenchMain.h"
#include "bench/WindowMap.h"
#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/imaging/Jpeg.h"
#include "platform/sql/Database.h"
#include "viewer/UDMMain.h"
#include "viewer/UMain.h"
#include "viewer/ViewerStrip.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <unistd.h>

namespace {

constexpr int Examinations = 100000;
constexpr int PerDay = 100;
constexpr int WithPictures = 1000;
constexpr int PicturesPerExam = 10;

QString findingsHtml(int i)
{
    QString text;
    for (int k = 0; k < 12; ++k)
        text += QStringLiteral("<p>双侧乳腺红外图像基本对称，左乳外上象限见片状高温区（第%1例），边界欠清，温差约1.%2℃。</p>")
                    .arg(i)
                    .arg(k);
    return QStringLiteral("<html><body>") + text + QStringLiteral("</body></html>");
}

QImage samplePicture(int n)
{
    QImage image(768, 576, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 768, 576);
    g.setColorAt(0, QColor::fromHsv(n * 36 % 360, 200, 90));
    g.setColorAt(1, QColor::fromHsv((n * 36 + 180) % 360, 255, 250));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    p.drawEllipse(200, 100, 360, 380);
    return image;
}

// The CD folder: the database copy, the examinations' folders (their pictures are hard links of
// ten sample pictures), the launcher and the collected viewer bundle (a link to the build's).
struct CdFixture
{
    CdFixture()
    {
        QDir root(cd.path());
        root.mkpath(QStringLiteral("ExamResult"));
        const QString dbPath = root.filePath(QStringLiteral("ExamResult/DATA.qvd"));
        CreateBlankDatabase(dbPath);
        QStringList samples;
        for (int n = 0; n < PicturesPerExam; ++n) {
            samples << root.filePath(QStringLiteral("sample%1.jpg").arg(n));
            imaging::saveJpeg(samplePicture(n), samples.last(), 80);
        }
        sql::Database db;
        db.open(dbPath, DBPasswordBytes());
        sql::Transaction tx(db);
        sql::Statement exam = db.prepare(QStringLiteral(
            "INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, xb, nl, nldw, picdir, VideoDir, cssj, csyj, jcf) "
            "VALUES (?, '1', ?, ?, '女', 45, '岁', ?, ?, ?, ?, '已检')"));
        sql::Statement name = db.prepare(QStringLiteral(
            "INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"));
        const QDate first = QDate::currentDate().addDays(-(Examinations / PerDay) + 1);
        for (int i = 0; i < Examinations; ++i) {
            const QDate day = first.addDays(i / PerDay);
            const QString jcbh = day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
                                 + QString::number(i % PerDay + 1).rightJustified(6, QLatin1Char('0'));
            const bool pictures = i >= Examinations - WithPictures;
            const QString picdir = QStringLiteral("D:\\病人图片资料\\") + jcbh;
            exam.reset();
            exam.bindAll({jcbh, day.toString(Qt::ISODate), QStringLiteral("患者%1").arg(i), picdir, picdir,
                          findingsHtml(i), QStringLiteral("<p>右乳内上象限异常热区，建议复查。</p>")})
                .exec();
            if (!pictures)
                continue;
            newest.prepend(jcbh);
            const QString folder = root.filePath(QStringLiteral("ExamResult/") + jcbh);
            root.mkpath(folder);
            for (int n = 0; n < PicturesPerExam; ++n) {
                const QString file = QStringLiteral("2024%1.jpg").arg(n, 13, 10, QLatin1Char('0'));
                ::link(QFile::encodeName(samples.at(n)).constData(),
                       QFile::encodeName(folder + QLatin1Char('/') + file).constData());
                if (n % 3 == 0) {
                    name.reset();
                    name.bindAll({jcbh, file, QStringLiteral("左乳外上象限")}).exec();
                }
            }
        }
        tx.commit();
        root.mkpath(QStringLiteral("ExamResult/标注图片"));
        QFile::copy(QStringLiteral(TARNIX_CD_LAUNCHER), root.filePath(QStringLiteral("Veltrim.sh")));
        QFile::link(QStringLiteral(TARNIX_VIEWER_BUNDLE), root.filePath(QStringLiteral("viewer")));
    }

    QTemporaryDir cd;
    QStringList newest; // the examinations with pictures, newest first
};

CdFixture *g_cd = nullptr;

// The viewer's start through the folder's launcher against a bare Qt window, started by the same
// shell. The viewer writes its scratch files into a temporary folder of the run's own.
void BM_ViewerStartOverBareWindow(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    const QString bare = bench::benchDir() + QStringLiteral("/bare_window");
    if (!QFileInfo(QStringLiteral(TARNIX_VIEWER_BUNDLE "/Veltrim")).isExecutable()
        || !QFileInfo(bare).isExecutable()) {
        state.SkipWithError("the viewer bundle or bare_window not built");
        return;
    }
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The programs started show on the display, whatever this process draws on.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    const QString launcher = g_cd->cd.filePath(QStringLiteral("Veltrim.sh"));
    const int pairs = int(state.range(0));
    std::vector<double> bareTimes, viewerTimes, bareMaps, viewerMaps;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            double bareMap = -1, viewerMap = -1;
            const double b = bench::paintedAfter({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                  QStringLiteral("exec \"$0\""), bare},
                                                 "bare window", &bareMap);
            const double v = bench::paintedAfter({QStringLiteral("/bin/sh"), launcher}, ViewerWindowTitle,
                                                 &viewerMap);
            if (b < 0 || v < 0) {
                qputenv("QT_QPA_PLATFORM", platform);
                state.SkipWithError("a window was not mapped and painted within 60 s");
                return;
            }
            bareTimes.push_back(b);
            viewerTimes.push_back(v);
            bareMaps.push_back(bareMap);
            viewerMaps.push_back(viewerMap);
        }
        state.SetIterationTime(bench::median(viewerTimes) / 1000.0);
    }
    qunsetenv("TMPDIR");
    qputenv("QT_QPA_PLATFORM", platform);
    state.counters["bare_ms"] = bench::median(bareTimes);
    state.counters["viewer_ms"] = bench::median(viewerTimes);
    // The map alone, for comparison with earlier figures.
    state.counters["bare_map_ms"] = bench::median(bareMaps);
    state.counters["viewer_map_ms"] = bench::median(viewerMaps);
    state.counters["ratio"] = bench::median(viewerTimes) / bench::median(bareTimes);
}
BENCHMARK(BM_ViewerStartOverBareWindow)->Arg(9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The viewer's main window on the folder, in this process, shown.
struct ViewerSession
{
    ViewerSession()
    {
        SetAppDir(g_cd->cd.path());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
        window = std::make_unique<TFrmMain>();
        window->setDescriptionShower([] {});
        window->resize(1280, 1000);
        window->show();
        window->FormShow();
        settle();
    }
    ~ViewerSession()
    {
        window.reset();
        dm.reset();
        qunsetenv("TMPDIR");
    }
    // Until the examination's thumbnails have all been decoded.
    void settle() const
    {
        const ThumbStripModel *strip = window->imgEMV1->strip();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (strip->pendingDecodes() > 0);
    }

    QTemporaryDir temp;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFrmMain> window;
};

// Steps back (F8) from the newest examination through those with pictures; against the same
// reading done directly.
void BM_ViewerStepOverDirectRead(benchmark::State &state)
{
    ViewerSession s;
    if (s.window->EdtJCBH->text() != g_cd->newest.first()) {
        state.SkipWithError("the viewer did not open the newest examination");
        return;
    }
    sql::Database db;
    db.open(g_cd->cd.filePath(QStringLiteral("ExamResult/DATA.qvd")), DBPasswordBytes(), sql::Database::Mode::ReadOnly);
    const auto directRead = [&db](const QString &from) {
        const sql::ResultSet row = db.select(
            QStringLiteral("SELECT * FROM PatientInfo WHERE IFNULL(ZT1, '1') <> '0' AND jcbh < ? "
                           "ORDER BY jcbh DESC LIMIT 1"),
            {from});
        const QString jcbh = row.value(0, QStringLiteral("jcbh")).toString();
        benchmark::DoNotOptimize(db.select(
            QStringLiteral("SELECT * FROM PatientImageFlag WHERE jcbh = ? ORDER BY picname"), {jcbh}));
        const QDir folder(g_cd->cd.filePath(QStringLiteral("ExamResult/") + jcbh));
        for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
            QSize size;
            benchmark::DoNotOptimize(DecodeScaledImage(file.filePath(), ThumbStripModel::ThumbSize, &size));
        }
        return jcbh;
    };

    QElapsedTimer clock;
    std::vector<double> steps, direct;
    int at = 0;
    for (auto _ : state) {
        clock.start();
        s.window->actF8->trigger();
        s.settle();
        steps.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        benchmark::DoNotOptimize(directRead(g_cd->newest.at(at)));
        direct.push_back(clock.nsecsElapsed() / 1e6);
        state.SetIterationTime(steps.back() / 1000.0);
        if (s.window->EdtJCBH->text() != g_cd->newest.at(++at)) {
            state.SkipWithError("a step did not land on the next older examination");
            return;
        }
    }
    state.counters["direct_ms"] = bench::median(direct);
    state.counters["step_ms"] = bench::median(steps);
    state.counters["ratio"] = bench::median(steps) / bench::median(direct);
}
BENCHMARK(BM_ViewerStepOverDirectRead)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<CdFixture> cd;
    return RunWidgetBenchmarks(
        argc, argv, [&cd] { cd = std::make_unique<CdFixture>(); g_cd = cd.get(); },
        [&cd] { g_cd = nullptr; cd.reset(); });
}
