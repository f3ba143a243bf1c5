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
//
// Also: the login after a crash cut such a deletion short (BM_LoginAfterCutDeletion, below).
#include "bench/BenchMain.h"
#include "bench/ClinicFixture.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/QueryCursor.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/LeftoverDeletions.h"
#include "workstation/records/UDelMultiPatient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::unique_ptr<ClinicFixture> fixture;

// The longest the window's thread goes without turning its event loop while work runs.
class StallWatch
{
public:
    StallWatch()
    {
        m_ticks.setInterval(5);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { tick(); });
        m_ticks.start();
    }
    double longestMs()
    {
        tick();
        return double(m_longest);
    }

private:
    void tick()
    {
        if (m_since.isValid())
            m_longest = qMax(m_longest, m_since.elapsed());
        m_since.start();
    }
    QTimer m_ticks;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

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
            // While the window is up: what a user sees as a frozen window.
            StallWatch watch;
            QStringList leftAlone;
            if (DeletePatients(records, db, sql::IntegerList(ids), int(ids.size()), nullptr, &leftAlone) != 1
                || !leftAlone.isEmpty() || QFileInfo::exists(folders.first()))
                state.SkipWithError("deletion failed");
            maxStallMs = qMax(maxStallMs, watch.longestMs());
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

// The login after a crash during a bulk deletion of 120 examinations: their folders wait aside
// with 480,000 files beside the clinic's 100,000 examination folders, and the main window, once
// shown, has them removed (ui_max_stall_ms: the window's thread from the start of that work until
// the last file is gone, or until BENCH_LEFTOVER_SECONDS have passed and the program ends,
// stopping the removal). The same files removed where the window used to remove them, on its
// thread while it was built, stall it for as long as they take (sync_stall_ms, measured only in
// /dev/shm, BENCH_DELETE_FILES=shm, where it takes seconds rather than many minutes).
void BM_LoginAfterCutDeletion(benchmark::State &state)
{
    constexpr int Examinations = 120, FilesEach = 4000;
    const bool shm = qgetenv("BENCH_DELETE_FILES") == "shm";
    QTemporaryDir shmDir(QStringLiteral("/dev/shm/bench_delete-XXXXXX"));
    QString pic = fixture->pic, video = fixture->video;
    if (shm) {
        // As many examination folders as the clinic's roots hold, so that reading a root costs
        // what it costs there.
        pic = shmDir.filePath(QStringLiteral("pic"));
        video = shmDir.filePath(QStringLiteral("video"));
        for (const QString &root : {pic, video}) {
            QDir().mkpath(root);
            for (const QString &name : ClinicFixture::entriesOf(root == pic ? fixture->pic : fixture->video))
                QDir(root).mkdir(name);
        }
    }
    const qint64 firstGone = 1000000; // rows no longer there: the deletion committed
    QStringList aside;
    const auto makeLeftovers = [&] {
        aside.clear();
        for (int e = 0; e < Examinations; ++e) {
            const QString number = ClinicFixture::number(QDate(2026, 1, 1), e + 1);
            for (const QString &root : {pic, video})
                aside << root + QStringLiteral("/.deleted-%1-%2").arg(firstGone + e).arg(number);
        }
        for (const QString &folder : std::as_const(aside)) {
            QDir().mkpath(folder);
            const QByteArray base = QFile::encodeName(folder) + '/';
            for (int f = 0; f < FilesEach / 2; ++f) {
                const QByteArray path = base + QByteArray::number(f) + ".jpg";
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        ::sync();
    };
    const auto leftoversLeft = [&] {
        int n = 0;
        for (const QString &folder : std::as_const(aside))
            n += QFileInfo::exists(folder) ? 1 : 0;
        return n;
    };
    const int limitS = qEnvironmentVariableIntValue("BENCH_LEFTOVER_SECONDS");
    double maxStallMs = 0, syncStallMs = 0, removalS = 0;
    int unfinished = 0;
    sql::Database db;
    db.open(fixture->dbPath, DBPasswordBytes());
    for (auto _ : state) {
        makeLeftovers();
        sql::QueryCursor cursor;
        ExamRecords records(db, cursor);
        records.setFolderRoots(pic, video);
        QElapsedTimer took;
        StallWatch watch;
        took.start();
        {
            LeftoverDeletions leftovers(records);
            QEventLoop loop;
            QObject::connect(&leftovers, &LeftoverDeletions::finished, &loop, &QEventLoop::quit);
            if (limitS > 0)
                QTimer::singleShot(limitS * 1000, &loop, &QEventLoop::quit);
            leftovers.start();
            loop.exec();
        } // the program ends here: a removal still running stops
        maxStallMs = qMax(maxStallMs, watch.longestMs());
        removalS = took.elapsed() / 1000.0;
        state.SetIterationTime(removalS);
        unfinished = leftoversLeft();
        if (shm) {
            if (unfinished == 0)
                makeLeftovers();
            QElapsedTimer sync;
            sync.start();
            records.RemoveLeftoverAsideFolders();
            syncStallMs = qMax(syncStallMs, double(sync.elapsed()));
        }
        ClinicFixture::removeTrees(aside, 8);
    }
    db.close();
    state.counters["leftover_files"] = double(Examinations * FilesEach);
    state.counters["ui_max_stall_ms"] = maxStallMs;
    state.counters["removal_s"] = removalS;
    state.counters["folders_left_at_end"] = unfinished;
    if (shm)
        state.counters["sync_stall_ms"] = syncStallMs;
}

BENCHMARK(BM_LoginAfterCutDeletion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(
        argc, argv, [] { fixture = std::make_unique<ClinicFixture>(); }, [] { fixture.reset(); });
}
