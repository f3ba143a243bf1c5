// The CD export at a clinic's scale (see ClinicFixture.h): its 100 oldest examinations, thirty
// photos of 1920 x 1080 and a 5 MB video each, exported with the real viewer bundle, the starter
// templates and the marker pictures into an empty folder, the data flushed to disk. Anchor, timed
// in the same run: `cp -r` of the same files (the examinations' folders, templates, marker
// pictures, viewer bundle and manual) into an empty folder, flushed likewise; the export's
// database copy has no counterpart in it. Counter ratio: export ÷ anchor. Leaves out the wizard's
// screens.
#include "bench/ClinicFixture.h"
#include "workstation/exchange/CdExport.h"

#include <QFileInfo>

namespace {

ClinicFixture *fixture = nullptr;

void BM_CdExport(benchmark::State &state)
{
    sql::Database db; // the workstation's own connection
    db.open(fixture->dbPath, DBPasswordBytes());
    QList<qint64> ids;
    QStringList folders;
    const sql::ResultSet rows = db.select(
        QStringLiteral("SELECT sID, picdir, VideoDir FROM PatientInfo ORDER BY jcbh LIMIT ?"),
        {ClinicFixture::OldestWithPhotos});
    for (const QVariantList &row : rows.rows) {
        ids << row.at(0).toLongLong();
        folders << row.at(1).toString() << row.at(2).toString();
    }
    const QString install = QStringLiteral(TARNIX_SOURCE_DIR "/resources/install");
    const CdExportSources sources{fixture->dbPath, install + QStringLiteral("/RepMod"),
                                  install + QStringLiteral("/标注图片"),
                                  QStringLiteral(TARNIX_APP_DIR "/viewer"),
                                  QStringLiteral(TARNIX_APP_DIR "/Veltrim使用说明.pdf")};
    const QString target = fixture->dir.filePath(QStringLiteral("cd"));
    QStringList copied = folders;
    copied << sources.repModDir << sources.markerDir << sources.viewerBundle;
    if (QFileInfo::exists(sources.viewerManual))
        copied << sources.viewerManual;

    RunAgainstAnchor(
        state,
        [&] {
            ClinicFixture::clear(target);
            ::sync();
        },
        [&] {
            if (!ClinicFixture::run(QStringLiteral("cp"),
                                    QStringList{QStringLiteral("-r")} + copied + QStringList{target}))
                state.SkipWithError("anchor failed");
            ::sync();
        },
        [&] {
            const CdExportOutcome out =
                ExportCdFolder(LoadExportExams(db, ids), ids, sources, target, CdExportOptions{});
            if (!out.ok())
                state.SkipWithError("export failed");
            ::sync();
        });
    state.counters["live_db_MB"] = double(QFileInfo(fixture->dbPath).size()) / 1048576.0;
    state.counters["examinations"] = double(ids.size());
    ClinicFixture::clear(target);
}

BENCHMARK(BM_CdExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunClinicBenchmarks(argc, argv, fixture);
}
