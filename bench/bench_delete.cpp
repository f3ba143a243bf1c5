// Bulk deletion at a clinic's scale (see ClinicFixture.h): its 1,000 newest examinations, ten
// files each, deleted as the search screen deletes them, the window showing its progress
// examination by examination. Both sides start from the same copy of the database and the same
// files, on the real disk as a clinic has them (BENCH_DELETE_FILES=shm puts the files in
// /dev/shm, for a look at everything but the disk). Counter ratio: deletion ÷ anchor (medians of
// the iterations).
//
// Anchor, timed in the same run on the same data, the fastest plain way to the same end: one
// DELETE per table for all of them in one transaction, then their folders removed on as many
// threads as the deletion removes files with, each taking the next folder (unlinkat relative
// to the open folder, no look at a file before it goes). This disk is mounted with online
// discard: a removed file waits for the disk, 2–4 ms a file with one thread at work (rm -r of
// the 10,000 files: 30–40 s), and the waits of several threads overlap, so one thread (`rm -r`)
// is no floor for a deletion that removes with several.
#include "bench/BenchMain.h"
#include "bench/ClinicFixture.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/QueryCursor.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/UDelMultiPatient.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace {

std::unique_ptr<ClinicFixture> fixture;

void BM_BulkDeletion(benchmark::State &state)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/bench_delete-XXXXXX"));
    const QString place = qgetenv("BENCH_DELETE_FILES") == "shm" && shm.isValid()
                              ? shm.path()
                              : fixture->dir.filePath(QStringLiteral("deleted"));
    const QString pic = place + QStringLiteral("/pic"), video = place + QStringLiteral("/video");
    const QString pristine = fixture->dir.filePath(QStringLiteral("pristine.qvd"));

    // The examinations' folders are copied from the fixture's before each side; the database
    // names them where they are deleted.
    QList<qint64> ids;
    QStringList sources, folders;
    {
        ClinicFixture::run(QStringLiteral("cp"), {fixture->dbPath, pristine});
        sql::Database db;
        db.open(pristine, DBPasswordBytes());
        const sql::ResultSet rows = db.select(
            QStringLiteral("SELECT sID, picdir, VideoDir, jcbh FROM PatientInfo ORDER BY jcbh DESC LIMIT ?"),
            {ClinicFixture::NewestWithFiles});
        for (const QVariantList &row : rows.rows) {
            ids << row.at(0).toLongLong();
            sources << row.at(1).toString() << row.at(2).toString();
            folders << pic + QLatin1Char('/') + row.at(3).toString()
                    << video + QLatin1Char('/') + row.at(3).toString();
        }
        db.execute(QStringLiteral("UPDATE PatientInfo SET picdir = ? || '/' || jcbh, VideoDir = ? || '/' "
                                  "|| jcbh WHERE sID IN (%1)")
                       .arg(sql::IntegerList(ids)),
                   {pic, video});
    }

    sql::Database db;
    double maxStallMs = 0;
    const auto prepare = [&] {
        db.close();
        ClinicFixture::run(QStringLiteral("cp"), {pristine, fixture->dbPath});
        for (const QString &root : {pic, video})
            ClinicFixture::clear(root);
        QStringList picSources, videoSources;
        for (int i = 0; i + 1 < sources.size(); i += 2) {
            picSources << sources.at(i);
            videoSources << sources.at(i + 1);
        }
        ClinicFixture::run(QStringLiteral("cp"), QStringList{QStringLiteral("-r")} + picSources + QStringList{pic});
        ClinicFixture::run(QStringLiteral("cp"), QStringList{QStringLiteral("-r")} + videoSources + QStringList{video});
        ::sync();
        db.open(fixture->dbPath, DBPasswordBytes());
    };
    RunAgainstAnchor(
        state, prepare,
        [&] {
            const QString list = sql::IntegerList(ids);
            sql::Transaction tx(db);
            for (const char *table : {"PatientImageFlag", "PatientImagePos", "PatientInfoChgLog",
                                      "PatientSelectedImg"})
                db.execute(QStringLiteral("DELETE FROM %1 WHERE jcbh IN (SELECT jcbh FROM PatientInfo "
                                          "WHERE sID IN (%2))")
                               .arg(QLatin1String(table), list));
            db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE sID IN (%1)").arg(list));
            tx.commit();
            if (!ClinicFixture::removeTrees(folders, DeletedFileRemovalThreads))
                state.SkipWithError("anchor failed");
        },
        [&] {
            sql::QueryCursor cursor;
            ExamRecords records(db, cursor);
            records.setFolderRoots(pic, video);
            QTimer::singleShot(0, [] {
                if (QWidget *window = QApplication::activeModalWidget())
                    if (auto *start = window->findChild<QPushButton *>(QStringLiteral("sbDel")))
                        start->click();
            });
            // The longest the window's thread went without turning its event loop while the
            // window was up: what a user sees as a frozen window.
            QElapsedTimer sinceTick;
            qint64 longest = 0;
            QTimer ticks;
            ticks.setInterval(5);
            QObject::connect(&ticks, &QTimer::timeout, [&] {
                if (sinceTick.isValid())
                    longest = qMax(longest, sinceTick.elapsed());
                sinceTick.start();
            });
            ticks.start();
            QStringList leftAlone;
            if (DeletePatients(records, db, sql::IntegerList(ids), int(ids.size()), nullptr, &leftAlone) != 1
                || !leftAlone.isEmpty() || QFileInfo::exists(folders.first()))
                state.SkipWithError("deletion failed");
            if (sinceTick.isValid())
                longest = qMax(longest, sinceTick.elapsed());
            maxStallMs = qMax(maxStallMs, double(longest));
        });
    db.close();
    ClinicFixture::run(QStringLiteral("cp"), {pristine, fixture->dbPath});
    QFile::remove(pristine);
    ClinicFixture::clear(pic);
    ClinicFixture::clear(video);
    state.counters["live_db_MB"] = double(QFileInfo(fixture->dbPath).size()) / 1048576.0;
    state.counters["examinations"] = double(ids.size());
    state.counters["ui_max_stall_ms"] = maxStallMs;
}

BENCHMARK(BM_BulkDeletion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(
        argc, argv, [] { fixture = std::make_unique<ClinicFixture>(); }, [] { fixture.reset(); });
}
