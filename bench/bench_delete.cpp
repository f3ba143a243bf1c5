// Bulk deletion at a clinic's scale: the 1,000 newest of 100,000 examinations (BENCH_EXAMS for
// another size), ten files each (BENCH_DELETE_FILE_KB kilobytes, 64 by default), deleted as the
// search screen deletes them, the window showing its progress examination by examination. Anchor,
// timed in the same run on the same data: one DELETE per table for all of them in one transaction
// and `rm -r` of their folders. Both start from the same copy of the database, on disk, and the
// same files. Counter ratio: deletion ÷ anchor (medians).
//
// The files lie in /dev/shm unless BENCH_DELETE_FILES=disk: on a disk mounted with online discard
// (as this machine's is) removing a file whose blocks reached the disk costs milliseconds, the
// same for both sides, which buries the work measured here (10,000 files: 36 s either way).
#include "bench/AnchorRatio.h"
#include "bench/BenchMain.h"
#include "bench/ClinicFixture.h"
#include "platform/sql/QueryCursor.h"
#include "workstation/exchange/DatabaseBackup.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/UDelMultiPatient.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Deleted = 1000;
constexpr int FilesEach = 10;

QString filesPlace()
{
    static QTemporaryDir shm(QStringLiteral("/dev/shm/bench_delete-XXXXXX"));
    return qgetenv("BENCH_DELETE_FILES") != "disk" && shm.isValid() ? shm.path() : QString();
}

struct DeleteFixture
{
    ClinicFixture clinic{filesPlace()};
    QString pristine;
    QList<qint64> ids;
    QStringList folders;
    qint64 fileBytes = 0;
    sql::Database db;

    DeleteFixture()
    {
        pristine = clinic.dir.filePath(QStringLiteral("pristine.qvd"));
        CopyOneFile(clinic.database, pristine);
        ids = clinic.newest(Deleted);
        folders = clinic.folders(ids);
        const int kb = qEnvironmentVariableIntValue("BENCH_DELETE_FILE_KB");
        fileBytes = (kb > 0 ? kb : 64) * 1024LL;
    }

    // The same database (on disk) and files before each side.
    void prepare()
    {
        db.close();
        CopyOneFile(pristine, clinic.database);
        clinic.writeFiles(ids, FilesEach, fileBytes);
        ::sync();
        db.open(clinic.database, DBPasswordBytes());
    }

    bool anchor()
    {
        const QString list = sql::IntegerList(ids);
        sql::Transaction tx(db);
        for (const char *table : {"PatientImageFlag", "PatientImagePos", "PatientInfoChgLog",
                                  "PatientSelectedImg"})
            db.execute(QStringLiteral("DELETE FROM %1 WHERE jcbh IN (SELECT jcbh FROM PatientInfo "
                                      "WHERE sID IN (%2))")
                           .arg(QLatin1String(table), list));
        db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE sID IN (%1)").arg(list));
        tx.commit();
        return QProcess::execute(QStringLiteral("rm"), QStringList{QStringLiteral("-rf")} + folders) == 0;
    }

    bool work()
    {
        sql::QueryCursor cursor;
        ExamRecords records(db, cursor);
        records.setFolderRoots(clinic.picRoot, clinic.videoRoot);
        QTimer::singleShot(0, [] {
            if (QWidget *window = QApplication::activeModalWidget())
                if (auto *start = window->findChild<QPushButton *>(QStringLiteral("sbDel")))
                    start->click();
        });
        QStringList leftAlone;
        return DeletePatients(records, db, sql::IntegerList(ids), Deleted, nullptr, &leftAlone) == 1
               && leftAlone.isEmpty() && !QFileInfo::exists(folders.first());
    }
};

std::unique_ptr<DeleteFixture> fixture;

void BM_BulkDeletion(benchmark::State &state)
{
    MeasureAgainstAnchor(
        state, [] { fixture->prepare(); }, [] { return fixture->anchor(); },
        [] { return fixture->work(); });
    state.counters["live_db_MB"] = double(QFileInfo(fixture->clinic.database).size()) / 1048576.0;
    state.counters["examinations"] = Deleted;
}

BENCHMARK(BM_BulkDeletion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(
        argc, argv, [] { fixture = std::make_unique<DeleteFixture>(); }, [] { fixture.reset(); });
}
