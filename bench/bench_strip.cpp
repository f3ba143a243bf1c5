// Measures the thumbnail strip as the user waits for it: opening 300 distinct 1920 x 1080 photos (first screenful, all, bytes held, resident memory of a fresh process) and, at 2,000 images, opening, applying names, deleting all and the longest event-loop stall while thumbnails arrive; leaves out the disk cache (files are warm) and the main window around the strip.
#include "bench/BenchMain.h"
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "common/Services.h"
#include "common/imaging/ImageNaming.h"
#include "common/imaging/ThumbStripModel.h"
#include "platform/imaging/Jpeg.h"
#include "platform/sql/Database.h"
#include "platform/ui/MessageService.h"
#include "workstation/imaging/ThumbStrip.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

constexpr int PhotoCount = 300;
constexpr int LargeCount = 2000;
constexpr QSize PhotoSize{1920, 1080};
const QString Exam = QStringLiteral("20240101-000001");

// A photo-like picture: a gradient whose direction and colours depend on the seed, with pixel
// noise on top, so every file is different and compresses like a real picture.
QImage photo(quint32 seed)
{
    QImage image(PhotoSize, QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 1;
    const int r0 = int(seed * 37 % 256), g0 = int(seed * 91 % 256), b0 = int(seed * 53 % 256);
    const bool vertical = seed % 2;
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 31) - 16;
            const int t = vertical ? y * 255 / height : x * 255 / width;
            line[x] = qRgb(std::clamp((r0 + t) % 256 + noise, 0, 255),
                           std::clamp((g0 + 255 - t) % 256 + noise, 0, 255),
                           std::clamp((b0 + t / 2) % 256 + noise, 0, 255));
        }
    }
    return image;
}

QString numbered(int i)
{
    return QStringLiteral("img%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// An answer of Yes to every question, nothing shown.
class YesMessages final : public ui::MessageService
{
public:
    void showInfo(const QString &, const QString &) override {}
    void showError(const QString &, const QString &) override {}
    int askYesNoCancel(const QString &, const QString &) override { return ui::Yes; }
};

// The examinations and their database: 300 photos with every third named and four report
// images; 2,000 small pictures, every one named and chosen for the report.
struct Fixture
{
    QTemporaryDir dir;
    QString photos;
    QString large;
    QByteArray smallJpeg;
    sql::Database db;

    Fixture()
    {
        photos = dir.filePath(QStringLiteral("photos"));
        large = dir.filePath(QStringLiteral("large"));
        QDir().mkpath(photos);
        QDir().mkpath(large);
        const QString dbPath = dir.filePath(QStringLiteral("DATA.qvd"));
        CreateBlankDatabase(dbPath);
        db.open(dbPath, DBPasswordBytes());
        sql::Transaction tx(db);
        sql::Statement name = db.prepare(
            QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"));
        sql::Statement report =
            db.prepare(QStringLiteral("INSERT INTO PatientSelectedImg (jcbh, picname) VALUES (?, ?)"));
        for (int i = 0; i < PhotoCount; ++i) {
            imaging::saveJpeg(photo(quint32(i + 1)), QDir(photos).filePath(numbered(i)), 80);
            if (i % 3 == 0) {
                name.reset();
                name.bindAll({QStringLiteral("photos"), numbered(i), QStringLiteral("乳腺增生")}).exec();
            }
            if (i % 75 == 0) {
                report.reset();
                report.bindAll({QStringLiteral("photos"), numbered(i)}).exec();
            }
        }
        smallJpeg = imaging::encodeJpeg(photo(7).scaled(640, 360), 80);
        for (int i = 0; i < LargeCount; ++i) {
            name.reset();
            name.bindAll({Exam, numbered(i), QStringLiteral("名%1").arg(i)}).exec();
            report.reset();
            report.bindAll({Exam, numbered(i)}).exec();
        }
        tx.commit();
        fillLarge();
    }

    // The 2,000 files (copies of one small picture: here the count matters, not the content).
    void fillLarge() const
    {
        for (int i = 0; i < LargeCount; ++i) {
            QFile f(QDir(large).filePath(numbered(i)));
            if (!f.exists() && f.open(QIODevice::WriteOnly))
                f.write(smallJpeg);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field) {
            status >> value;
            return value;
        }
    }
    return -1;
}

int rowsOnScreen(const ThumbStrip &strip)
{
    const QModelIndex last = strip.indexAt(QPoint(10, strip.viewport()->height() - 1));
    return last.isValid() ? last.row() + 1 : strip.strip()->count();
}

bool rowsDecoded(const ThumbStripModel &model, int first, int n)
{
    for (int row = first; row < std::min(first + n, model.count()); ++row)
        if (!model.isDecoded(row))
            return false;
    return true;
}

void waitForThumbnails(const ThumbStripModel &model)
{
    while (model.pendingDecodes() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A decoder for the 2,000-image cases, where what is measured is the strip's own work.
QImage tinyThumb(const QString &, QSize, QSize *original)
{
    static const QImage image = [] {
        QImage i(142, 80, QImage::Format_RGB32);
        i.fill(Qt::darkCyan);
        return i;
    }();
    if (original)
        *original = QSize(640, 360);
    return image;
}

void BM_StripOpen300Photos(benchmark::State &state)
{
    Fixture &f = fixture();
    ThumbStrip strip;
    strip.setDatabase(&f.db);
    strip.resize(180, 900);
    strip.show();
    ThumbStripModel &model = *strip.strip();
    double firstMs = 0, allMs = 0;
    int screenful = 0;
    for (auto _ : state) {
        strip.clearExamination();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        strip.loadExamination(QStringLiteral("photos"), f.photos);
        screenful = rowsOnScreen(strip);
        while (!rowsDecoded(model, 0, screenful))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents(); // paint them
        const qint64 first = timer.nsecsElapsed();
        waitForThumbnails(model);
        const qint64 all = timer.nsecsElapsed();
        state.SetIterationTime(double(all) / 1e9);
        firstMs += double(first) / 1e6;
        allMs += double(all) / 1e6;
    }
    qint64 thumbBytes = 0;
    for (int row = 0; row < model.count(); ++row)
        thumbBytes += model.thumbnail(row).sizeInBytes();
    state.counters["first_ms"] = firstMs / double(state.iterations());
    state.counters["all_ms"] = allMs / double(state.iterations());
    state.counters["screenful"] = screenful;
    state.counters["thumbs_held_MB"] = double(thumbBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StripOpen300Photos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory of a fresh process that opens the 300 photos, against the same process just
// before it creates the strip (so nothing freed by an earlier benchmark is reused).
void BM_StripResidentMemory300Photos(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss-child"), f.photos});
        child.waitForFinished(120000);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || fields.size() != 3) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        state.counters["strip_RSS_MB"] = (fields[1].toDouble() - fields[0].toDouble()) / 1024.0;
        state.counters["peak_RSS_MB"] = fields[2].toDouble() / 1024.0;
    }
}
BENCHMARK(BM_StripResidentMemory300Photos)->Unit(benchmark::kMillisecond)->Iterations(1);

int rssChild(const QString &folder)
{
    const long before = statusKiB("VmRSS:");
    {
        ThumbStrip strip;
        strip.resize(180, 900);
        strip.show();
        strip.loadExamination(QStringLiteral("photos"), folder);
        waitForThumbnails(*strip.strip());
        QCoreApplication::processEvents();
        std::printf("%ld %ld %ld\n", before, statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    }
    return 0;
}

// Opening an examination of 2,000 named images that are all report images: listing, names and
// the report selection, and the first paint.
void BM_StripOpen2000(benchmark::State &state)
{
    Fixture &f = fixture();
    ThumbStrip strip;
    strip.setDecoder(&tinyThumb);
    strip.setDatabase(&f.db);
    strip.resize(180, 900);
    strip.show();
    for (auto _ : state) {
        state.PauseTiming();
        strip.clearExamination();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        strip.loadExamination(Exam, f.large);
        strip.repaint();
        state.PauseTiming();
        waitForThumbnails(*strip.strip());
        state.ResumeTiming();
    }
    state.counters["selected"] = strip.strip()->selectedCount();
}
BENCHMARK(BM_StripOpen2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Putting the stored names on 2,000 thumbnails, and the paint that follows.
void BM_StripApplyNames2000(benchmark::State &state)
{
    Fixture &f = fixture();
    const sql::ResultSet rows = LoadImageNames(f.db, Exam);
    ThumbStrip strip;
    strip.setDecoder(&tinyThumb);
    strip.resize(180, 900);
    strip.show();
    for (auto _ : state) {
        state.PauseTiming();
        strip.loadExamination(Exam, f.large); // no database set: captions are the file names
        waitForThumbnails(*strip.strip());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        ApplyImageNames(rows, *strip.strip());
        strip.repaint();
    }
    state.counters["named"] = rows.size();
}
BENCHMARK(BM_StripApplyNames2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Deleting 2,000 selected images: the files, the thumbnails, the names rewritten, the paint.
void BM_StripDeleteAll2000(benchmark::State &state)
{
    Fixture &f = fixture();
    ServiceSet saved = Services();
    YesMessages yes;
    Services().messages = &yes;
    ThumbStrip strip;
    strip.applyUserRights(ImageRights::all());
    strip.setDecoder(&tinyThumb);
    strip.setDatabase(&f.db);
    strip.resize(180, 900);
    strip.show();
    for (auto _ : state) {
        state.PauseTiming();
        f.fillLarge();
        strip.loadExamination(Exam, f.large);
        waitForThumbnails(*strip.strip());
        strip.verticalScrollBar()->setValue(strip.verticalScrollBar()->maximum() / 2);
        strip.mtSelALLClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        strip.mtDelImgClick();
        strip.repaint();
        state.PauseTiming();
        if (strip.strip()->count() != 0)
            state.SkipWithError("images left in the strip");
        state.ResumeTiming();
    }
    Services() = saved;
    // The rows go with the images; put them back for the other benchmarks.
    sql::Transaction tx(f.db);
    sql::Statement name = f.db.prepare(
        QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"));
    for (int i = 0; i < LargeCount; ++i) {
        name.reset();
        name.bindAll({Exam, numbered(i), QStringLiteral("名%1").arg(i)}).exec();
    }
    tx.commit();
    f.fillLarge();
}
BENCHMARK(BM_StripDeleteAll2000)->Unit(benchmark::kMillisecond)->Iterations(5);

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// 2,000 real thumbnails decoded in the background: the longest single pass of the event loop
// while they arrive (what the user feels as a stall; the first pass also lays the opened strip
// out), in wall time (which includes the UI thread waiting for a core on a busy machine) and in
// the UI thread's own processor time, the changes the model reports to the view per opening, and
// the time until all are there.
void BM_StripDeliveryStall2000(benchmark::State &state)
{
    Fixture &f = fixture();
    ThumbStrip strip;
    strip.resize(180, 900);
    strip.show();
    double worstMs = 0, worstCpuMs = 0;
    int changes = 0;
    QObject::connect(strip.strip(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    for (auto _ : state) {
        strip.clearExamination();
        QCoreApplication::processEvents();
        QElapsedTimer total;
        total.start();
        strip.loadExamination(Exam, f.large);
        qint64 worst = 0;
        while (strip.strip()->pendingDecodes() > 0) {
            QElapsedTimer pass;
            pass.start();
            const double cpu = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            worst = std::max(worst, pass.nsecsElapsed());
            worstCpuMs = std::max(worstCpuMs, threadCpuMs() - cpu);
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        worstMs = std::max(worstMs, double(worst) / 1e6);
    }
    state.counters["max_stall_ms"] = worstMs;
    state.counters["max_stall_cpu_ms"] = worstCpuMs;
    state.counters["view_updates"] = double(changes) / double(state.iterations());
}
BENCHMARK(BM_StripDeliveryStall2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--rss-child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return rssChild(QString::fromLocal8Bit(argv[2]));
    }
    return RunWidgetBenchmarks(argc, argv, [] { fixture(); });
}
