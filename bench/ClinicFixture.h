#pragma once

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/system/Folders.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

// A clinic in its tenth year, for the benchmarks of the long operations: a live database of
// 100,000 examinations over ten years with report texts (about 3 KB of text per row), each with
// its image and video folder as registration makes them. The 1,000 newest examinations hold ten
// files each (nine stills of 640 x 480 and a clip of 256 KB); the 100 oldest hold thirty photos of
// 1920 x 1080 and a 5 MB video each; the folders of the others are empty. Built once per run in
// a temporary folder (BENCH_CLINIC_EXAMS sets fewer examinations for a quick look).
struct ClinicFixture
{
    static constexpr int NewestWithFiles = 1000;
    static constexpr int OldestWithPhotos = 100;

    QTemporaryDir dir;
    QString pic, video, dbPath;
    int examinations = 100000;
    qint64 fileBytes = 0;
    int files = 0;

    ClinicFixture()
    {
        if (qEnvironmentVariableIntValue("BENCH_CLINIC_EXAMS") > 0)
            examinations = qEnvironmentVariableIntValue("BENCH_CLINIC_EXAMS");
        QElapsedTimer timer;
        timer.start();
        pic = dir.filePath(QStringLiteral("pic"));
        video = dir.filePath(QStringLiteral("video"));
        dbPath = dir.filePath(QStringLiteral("DATA/DATA.qvd"));
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        CreateBlankDatabase(dbPath);
        fill();
        std::fprintf(stderr, "clinic fixture: %d examinations, %d files (%lld MB), database %lld MB, built in %.1f s\n",
                     examinations, files, fileBytes >> 20, QFileInfo(dbPath).size() >> 20,
                     timer.elapsed() / 1000.0);
    }

    static QString number(const QDate &day, int serial)
    {
        return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-%1").arg(serial, 6, 10, QLatin1Char('0'));
    }

    // A photograph-like JPEG: shapes over a gradient with a little grain, so that it compresses
    // about as a camera's picture does.
    static QByteArray photo(int width, int height, quint32 seed)
    {
        QImage image(width, height, QImage::Format_RGB32);
        QRandomGenerator rng(seed);
        QPainter p(&image);
        QLinearGradient g(0, 0, width, height);
        g.setColorAt(0, QColor(20, 30, 90));
        g.setColorAt(1, QColor(230, 120, 40));
        p.fillRect(image.rect(), g);
        for (int i = 0; i < 60; ++i) {
            p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 160, 200));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(int(rng.bounded(width)), int(rng.bounded(height))),
                          int(rng.bounded(width / 6)) + 10, int(rng.bounded(height / 6)) + 10);
        }
        p.end();
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int n = int(rng.bounded(24)) - 12;
                const QRgb c = line[x];
                line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                               qBound(0, qBlue(c) + n, 255));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 80);
        return bytes;
    }

    void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size()) {
            fileBytes += data.size();
            ++files;
        }
    }

    void fill()
    {
        const QByteArray still = photo(640, 480, 1);
        const QByteArray big = photo(1920, 1080, 2);
        QByteArray noise(5 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        const QByteArray clip = noise.left(256 * 1024);

        // Report texts of a realistic length: rich text for the editors, plain text for searching.
        const QString sentence = QStringLiteral("双侧乳腺区域热图显示温度分布基本对称，未见明显异常高温区，血管纹理清晰走行自然。");
        QString plain;
        while (plain.size() < 200)
            plain += sentence;
        const QString rich = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><body "
                                            "style=\" font-family:'宋体'; font-size:10pt;\"><p>")
                             + plain + QStringLiteral("</p></body></html>");

        sql::Database db;
        db.open(dbPath, DBPasswordBytes());
        db.execScript(QStringLiteral("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;"));
        sql::Transaction tx(db);
        sql::Statement insert = db.prepare(QStringLiteral(
            "insert into PatientInfo (jcbh, xm, xb, nl, jcsj, sysDate, picdir, VideoDir, cssj, csyj, "
            "cssjTxt, csyjTxt, jcf, ZT1) values (?,?,?,?,?,?,?,?,?,?,?,?,'已检','1')"));
        const QDate first(2015, 1, 1);
        const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
        for (int e = 0; e < examinations; ++e) {
            // Spread evenly over the ten years, numbered per day.
            const qint64 dayIndex = qint64(e) * days / examinations;
            const qint64 firstOfDay = (dayIndex * examinations + days - 1) / days;
            const QDate day = first.addDays(dayIndex);
            const QString jcbh = number(day, int(e - firstOfDay) + 1);
            const QString p = pic + QLatin1Char('/') + jcbh;
            const QString v = video + QLatin1Char('/') + jcbh;
            QDir().mkpath(p);
            QDir().mkpath(v);
            if (e >= examinations - NewestWithFiles) {
                for (int i = 1; i <= 9; ++i)
                    write(p + QStringLiteral("/%1.jpg").arg(i), still);
                write(v + QStringLiteral("/1.avi"), clip);
            } else if (e < OldestWithPhotos) {
                for (int i = 1; i <= 30; ++i)
                    write(p + QStringLiteral("/%1.jpg").arg(i), big);
                write(v + QStringLiteral("/1.avi"), noise);
            }
            insert.reset();
            insert.bindAll({jcbh, QStringLiteral("患者%1").arg(e), e % 3 ? QStringLiteral("女") : QStringLiteral("男"),
                            20 + e % 60, day.toString(Qt::ISODate),
                            day.toString(Qt::ISODate) + QStringLiteral(" 08:%1:00").arg(e % 60, 2, 10, QLatin1Char('0')),
                            p, v, rich, rich, plain, plain});
            insert.exec();
        }
        tx.commit();
        db.execScript(QStringLiteral("PRAGMA journal_mode=DELETE;"));
        db.close();
        ::sync();
    }

    // Runs a command; false when it failed.
    static bool run(const QString &program, const QStringList &arguments)
    {
        return QProcess::execute(program, arguments) == 0;
    }

    // The names in a folder, but for "." and "..".
    static QStringList entriesOf(const QString &folder)
    {
        QStringList names;
        if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
            while (const dirent *entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names << QFile::decodeName(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }

    // Removes the folders with everything in them on `threads` threads, each taking the next
    // folder of the list. On a disk mounted with online discard (as this machine's is) every
    // removed file waits for the disk, a few milliseconds with one thread at work; the waits of
    // several threads overlap (four threads remove files about ten times as fast here). True
    // when nothing of them is left.
    static bool removeTrees(const QStringList &folders, int threads)
    {
        std::atomic_size_t next{0};
        std::atomic_bool ok{true};
        auto work = [&] {
            for (size_t i = next++; i < size_t(folders.size()); i = next++)
                if (!sys::RemoveTree(folders.at(qsizetype(i))))
                    ok = false;
        };
        std::vector<std::thread> others;
        for (int t = 1; t < threads; ++t)
            others.emplace_back(work);
        work();
        for (std::thread &t : others)
            t.join();
        return ok;
    }

    // Empties a folder, several threads at once (see removeTrees), as emptying the set of a
    // backup (a hundred thousand folders) one by one takes minutes.
    static void clear(const QString &target)
    {
        QStringList inside;
        for (const QString &name : entriesOf(target))
            inside << target + QLatin1Char('/') + name;
        removeTrees(inside, 8);
        QDir().mkpath(target);
    }

    ~ClinicFixture()
    {
        clear(pic);
        clear(video);
        clear(dir.path());
    }
};

// Seconds of wall time a piece of work takes.
template<typename Work>
double SecondsOf(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the project and its anchor in every iteration (the anchor first, so that both meet the
// same cache), reports the project's time as the benchmark's, both medians over the iterations
// as counters and the ratio of the medians, project ÷ anchor, as the counter `ratio`.
template<typename Prepare, typename Anchor, typename Project>
void RunAgainstAnchor(benchmark::State &state, Prepare &&prepare, Anchor &&anchor, Project &&project)
{
    std::vector<double> anchors, projects;
    for (auto _ : state) {
        prepare();
        anchors.push_back(SecondsOf(anchor));
        prepare();
        projects.push_back(SecondsOf(project));
        state.SetIterationTime(projects.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double a = median(anchors), p = median(projects);
    state.counters["anchor_s"] = a;
    state.counters["project_s"] = p;
    state.counters["ratio"] = a > 0 ? p / a : 0;
}

// The main of a benchmark on the clinic: the fixture is built once, then the benchmarks run.
inline int RunClinicBenchmarks(int argc, char **argv, ClinicFixture *&fixture)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ClinicFixture clinic;
    fixture = &clinic;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
