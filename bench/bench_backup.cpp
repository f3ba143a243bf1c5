// Backing up examination files: a backup set of 200 examinations (2 GB by default; set
// BENCH_BACKUP_MB for less on a short disk) against `cp -r` of the same image and video folders,
// measured in the same run on the same disk. Compare the bytes_per_second of the two.
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Examinations = 200;
constexpr int ImagesPerExam = 8;

struct Fixture
{
    QTemporaryDir dir;
    sql::Database db;
    qint64 bytes = 0;
    QString pic, video;

    Fixture()
    {
        const qint64 total = qEnvironmentVariableIntValue("BENCH_BACKUP_MB") > 0
                                 ? qEnvironmentVariableIntValue("BENCH_BACKUP_MB") * 1024LL * 1024
                                 : 2048LL * 1024 * 1024;
        // Per examination: eight images of a quarter of its share each, and one video of the rest.
        const qint64 perExam = total / Examinations;
        const qint64 imageSize = perExam / 4 / ImagesPerExam;
        const qint64 videoSize = perExam - imageSize * ImagesPerExam;
        pic = dir.filePath(QStringLiteral("pic"));
        video = dir.filePath(QStringLiteral("video"));
        const QString path = dir.filePath(QStringLiteral("DATA.qvd"));
        CreateBlankDatabase(path);
        db.open(path, DBPasswordBytes());
        QByteArray noise(int(qMax(imageSize, videoSize)), Qt::Uninitialized);
        QRandomGenerator rng(7);
        rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        sql::Transaction tx(db);
        for (int e = 0; e < Examinations; ++e) {
            const QString number = QStringLiteral("20240305-%1").arg(e, 6, 10, QLatin1Char('0'));
            const QString p = pic + QLatin1Char('/') + number;
            const QString v = video + QLatin1Char('/') + number;
            QDir().mkpath(p);
            QDir().mkpath(v);
            for (int i = 0; i < ImagesPerExam; ++i)
                write(p + QStringLiteral("/%1.jpg").arg(i), noise.left(int(imageSize)));
            write(v + QStringLiteral("/1.avi"), noise.left(int(videoSize)));
            db.execute(QStringLiteral("insert into PatientInfo (jcbh, jcsj, picdir, VideoDir) values (?, '2024-03-05', ?, ?)"),
                       {number, p, v});
        }
        tx.commit();
    }

    void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            bytes += f.write(data);
    }
};

Fixture *fixture = nullptr;

void clear(const QString &target)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
}

void BM_BackupSet(benchmark::State &state)
{
    const QString target = fixture->dir.filePath(QStringLiteral("set"));
    const BackupPlaces places{{fixture->db.path()}, fixture->pic, fixture->video};
    for (auto _ : state) {
        state.PauseTiming();
        clear(target);
        state.ResumeTiming();
        const BackupOutcome out = BackupDatabase(fixture->db, target, target + QStringLiteral("/DATA.dbbak"),
                                                 std::nullopt, places);
        if (!out.ok())
            state.SkipWithError("backup failed");
        ::sync(); // both sides pay for reaching the disk
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes);
}

void BM_CpR(benchmark::State &state)
{
    const QString target = fixture->dir.filePath(QStringLiteral("cp"));
    for (auto _ : state) {
        state.PauseTiming();
        clear(target);
        state.ResumeTiming();
        const int rc = QProcess::execute(QStringLiteral("cp"),
                                         {QStringLiteral("-r"), fixture->pic, fixture->video,
                                          fixture->db.path(), target});
        if (rc != 0)
            state.SkipWithError("cp failed");
        ::sync();
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes);
}

// Every run starts from an empty target and ends with the data on disk; the source stays cached.
// On a shared machine, run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving
// so that both sides meet the same background load.
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BackupSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    fixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
