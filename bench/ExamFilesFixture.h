#pragma once

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

// Examination files for the benchmarks that copy them: a live database with 200 examinations,
// each with eight images and one video of random bytes, together sizeMbVariable megabytes (2 GB
// when it is not set; less on a short disk).
struct ExamFilesFixture
{
    static constexpr int Examinations = 200;
    static constexpr int ImagesPerExam = 8;

    QTemporaryDir dir;
    sql::Database db;
    qint64 bytes = 0;
    QString pic, video;

    explicit ExamFilesFixture(const char *sizeMbVariable)
    {
        const qint64 total = qEnvironmentVariableIntValue(sizeMbVariable) > 0
                                 ? qEnvironmentVariableIntValue(sizeMbVariable) * 1024LL * 1024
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

    static void clear(const QString &target)
    {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
    }

    // The yardstick: cp -r of the same image and video folders and the database, to disk.
    void runCpR(benchmark::State &state)
    {
        const QString target = dir.filePath(QStringLiteral("cp"));
        for (auto _ : state) {
            state.PauseTiming();
            clear(target);
            state.ResumeTiming();
            const int rc = QProcess::execute(QStringLiteral("cp"),
                                             {QStringLiteral("-r"), pic, video, db.path(), target});
            if (rc != 0)
                state.SkipWithError("cp failed");
            ::sync();
        }
        state.SetBytesProcessed(state.iterations() * bytes);
        clear(target);
    }
};
