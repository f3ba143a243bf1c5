// The viewer on a CD folder of 100,000 examinations with report texts (the 1,000 newest with ten
// pictures each), built once per run:
// - its start through the folder's launcher, from starting `sh Veltrim.sh` until the main window
//   is mapped and first drawn into (the X server's DAMAGE extension reports it), against a bare Qt
//   window started the same way and timed the same way: a process that makes the application
//   object and one empty window is the least any Qt program does before it shows (needs DISPLAY,
//   e.g. under xvfb-run, and the collected bundle, build/app/viewer). The bare window is maximised
//   on the screen's work area as the viewer's main window is, so that both draw the same area for
//   their first picture; `ratio_small_window` gives the viewer against a bare window of the login
//   window's size, started in the same round;
// - stepping between examinations (F8 on the main window), each step until the
//   examination is shown with all its thumbnails decoded, against reading the same from the
//   database and the disc directly: the neighbouring row, its image names, the folder's listing
//   and the ten thumbnails at the strip's size, decoded side by side on as many threads as the
//   viewer decodes on.
// Each reports `ratio`, project ÷ anchor, measured in the same run.
#include "bench/BenchMain.h"
#include "bench/WindowMap.h"
#include "common/AppPaths.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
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
#include <QThreadPool>

#include <turbojpeg.h>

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
    const auto startBare = [&bare](const QStringList &arguments, double *mapped) {
        return bench::paintedAfter(QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                               QStringLiteral("exec \"$0\" \"$@\""), bare}
                                       + arguments,
                                   "bare window", mapped);
    };
    const int pairs = int(state.range(0));
    std::vector<double> bareTimes, smallTimes, viewerTimes, bareMaps, viewerMaps;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            double bareMap = -1, viewerMap = -1;
            const double b = startBare({QStringLiteral("--maximised")}, &bareMap);
            const double v = bench::paintedAfter({QStringLiteral("/bin/sh"), launcher}, ViewerWindowTitle,
                                                 &viewerMap);
            const double small = startBare({}, nullptr);
            if (b < 0 || v < 0 || small < 0) {
                qputenv("QT_QPA_PLATFORM", platform);
                state.SkipWithError("a window was not mapped and painted within 60 s");
                return;
            }
            bareTimes.push_back(b);
            smallTimes.push_back(small);
            viewerTimes.push_back(v);
            bareMaps.push_back(bareMap);
            viewerMaps.push_back(viewerMap);
        }
        state.SetIterationTime(bench::median(viewerTimes) / 1000.0);
    }
    qunsetenv("TMPDIR");
    qputenv("QT_QPA_PLATFORM", platform);
    state.counters["bare_ms"] = bench::median(bareTimes);
    state.counters["bare_small_ms"] = bench::median(smallTimes);
    state.counters["viewer_ms"] = bench::median(viewerTimes);
    // The map alone, for comparison with earlier figures.
    state.counters["bare_map_ms"] = bench::median(bareMaps);
    state.counters["viewer_map_ms"] = bench::median(viewerMaps);
    state.counters["ratio"] = bench::median(viewerTimes) / bench::median(bareTimes);
    state.counters["ratio_small_window"] = bench::median(viewerTimes) / bench::median(smallTimes);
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
    // Until the examination's thumbnails have all been decoded and handed to the strip.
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

// The floor of one step, done directly: the neighbouring row and the folder's listing, then the
// thumbnails, each read whole and decoded by libjpeg-turbo straight at the smallest DCT scale that
// covers the strip's box (3/8 for these pictures), then scaled smoothly into the box, which is what
// the strip shows. The decodes run side by side on a pool of as many threads as the viewer's strip
// decodes on, started beforehand and kept, while the calling thread reads the image names. Nothing
// of it can be left out for the same thumbnails, and no plainer way does it on those threads faster.
class DirectStep
{
public:
    DirectStep(const QString &dbPath, int threads, QSize box) : m_box(box)
    {
        m_db.open(dbPath, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        m_pool.setMaxThreadCount(threads);
        m_pool.setExpiryTimeout(-1);
    }

    // The examination before `from`, with its thumbnails.
    QString read(const QString &from)
    {
        const sql::ResultSet row = m_db.select(
            QStringLiteral("SELECT * FROM PatientInfo WHERE IFNULL(ZT1, '1') <> '0' AND jcbh < ? "
                           "ORDER BY jcbh DESC LIMIT 1"),
            {from});
        const QString jcbh = row.value(0, QStringLiteral("jcbh")).toString();
        const QDir folder(g_cd->cd.filePath(QStringLiteral("ExamResult/") + jcbh));
        const QStringList names = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        m_thumbs.assign(size_t(names.size()), QImage());
        for (int i = 0; i < names.size(); ++i) {
            m_pool.start([this, i, path = folder.filePath(names.at(i))] {
                m_thumbs[size_t(i)] = thumbnail(path, m_box);
            });
        }
        benchmark::DoNotOptimize(m_db.select(
            QStringLiteral("SELECT * FROM PatientImageFlag WHERE jcbh = ? ORDER BY picname"), {jcbh}));
        m_pool.waitForDone();
        for (const QImage &thumb : m_thumbs)
            if (thumb.size() != m_box)
                return {};
        return jcbh;
    }

private:
    static QImage thumbnail(const QString &path, QSize box)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = file.readAll();
        const auto *src = reinterpret_cast<const unsigned char *>(data.constData());
        const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), &tjDestroy);
        int width = 0, height = 0, subsamp = 0, colorspace = 0;
        if (tjDecompressHeader3(tj.get(), src, (unsigned long)data.size(), &width, &height, &subsamp,
                                &colorspace)
            != 0)
            return {};
        const QSize fit = QSize(width, height).scaled(box, Qt::KeepAspectRatio);
        int count = 0;
        const tjscalingfactor *factors = tjGetScalingFactors(&count);
        QSize decoded(width, height);
        for (int i = 0; i < count; ++i) {
            const QSize scaled(TJSCALED(width, factors[i]), TJSCALED(height, factors[i]));
            if (scaled.width() >= fit.width() && scaled.height() >= fit.height()
                && scaled.width() * scaled.height() < decoded.width() * decoded.height())
                decoded = scaled;
        }
        QImage image(decoded, QImage::Format_RGB32);
        if (tjDecompress2(tj.get(), src, (unsigned long)data.size(), image.bits(), image.width(),
                          int(image.bytesPerLine()), image.height(), TJPF_BGRX, TJFLAG_FASTDCT)
            != 0)
            return {};
        return decoded == fit ? image : image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    sql::Database m_db;
    QSize m_box;
    QThreadPool m_pool;
    std::vector<QImage> m_thumbs;
};

// Steps back (F8) from the newest examination through those with pictures; against the same
// reading done directly, in turns.
void BM_ViewerStepOverDirectRead(benchmark::State &state)
{
    ViewerSession s;
    if (s.window->EdtJCBH->text() != g_cd->newest.first()) {
        state.SkipWithError("the viewer did not open the newest examination");
        return;
    }
    const ThumbStripModel *strip = s.window->imgEMV1->strip();
    DirectStep direct(g_cd->cd.filePath(QStringLiteral("ExamResult/DATA.qvd")),
                      strip->maxDecodeThreads(), strip->thumbSize());
    state.counters["threads"] = strip->maxDecodeThreads();

    QElapsedTimer clock;
    std::vector<double> steps, directs;
    int at = 0;
    for (auto _ : state) {
        clock.start();
        s.window->actF8->trigger();
        s.settle();
        steps.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        const QString read = direct.read(g_cd->newest.at(at));
        directs.push_back(clock.nsecsElapsed() / 1e6);
        state.SetIterationTime(steps.back() / 1000.0);
        ++at;
        if (s.window->EdtJCBH->text() != g_cd->newest.at(at) || read != g_cd->newest.at(at)) {
            state.SkipWithError("a step did not land on the next older examination with its thumbnails");
            return;
        }
    }
    state.counters["direct_ms"] = bench::median(directs);
    state.counters["step_ms"] = bench::median(steps);
    state.counters["ratio"] = bench::median(steps) / bench::median(directs);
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
