// The CD export at a clinic's scale: the 100 oldest of 100,000 examinations (BENCH_EXAMS for
// another size), each with 30 photos (BENCH_CDEXPORT_PHOTO_KB kilobytes each, 300 by default, as a
// 1920 x 1080 still) and a 5 MB video, exported with the real viewer bundle, the starter templates
// and the marker pictures into an empty folder, the data flushed to disk. Anchor, timed in the same
// run: `cp -r` of the same files (the examinations' folders, templates, marker pictures, viewer
// bundle and manual) into an empty folder, flushed likewise; the export's database copy has no
// counterpart in it. Counter ratio: export ÷ anchor (medians). Leaves out the wizard's screens.
#include "bench/AnchorRatio.h"
#include "bench/ClinicFixture.h"
#include "workstation/exchange/CdExport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Exported = 100;
constexpr int PhotosEach = 30;
constexpr qint64 VideoBytes = 5 * 1024 * 1024;

struct ExportFixture
{
    ClinicFixture clinic;
    sql::Database db; // the workstation's own connection
    QList<qint64> ids;
    CdExportSources sources;
    QString target;
    qint64 bytes = 0;

    ExportFixture()
    {
        ids = clinic.oldest(Exported);
        const int kb = qEnvironmentVariableIntValue("BENCH_CDEXPORT_PHOTO_KB");
        bytes = clinic.writeFiles(ids, PhotosEach, (kb > 0 ? kb : 300) * 1024LL, VideoBytes);
        const QString install = QStringLiteral(TARNIX_SOURCE_DIR "/resources/install");
        sources = {clinic.database, install + QStringLiteral("/RepMod"),
                   install + QStringLiteral("/标注图片"), QStringLiteral(TARNIX_APP_DIR "/viewer"),
                   QStringLiteral(TARNIX_APP_DIR "/Veltrim使用说明.pdf")};
        target = clinic.dir.filePath(QStringLiteral("cd"));
        db.open(clinic.database, DBPasswordBytes());
    }

    void prepare()
    {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        ::sync();
    }

    bool anchor()
    {
        QStringList args{QStringLiteral("-r")};
        args += clinic.folders(ids);
        args << sources.repModDir << sources.markerDir << sources.viewerBundle;
        if (QFileInfo::exists(sources.viewerManual))
            args << sources.viewerManual;
        args << target;
        const bool ok = QProcess::execute(QStringLiteral("cp"), args) == 0;
        ::sync();
        return ok;
    }

    bool work()
    {
        const CdExportOutcome out =
            ExportCdFolder(LoadExportExams(db, ids), ids, sources, target, CdExportOptions{});
        ::sync();
        return out.ok();
    }
};

std::unique_ptr<ExportFixture> fixture;

void BM_CdExport(benchmark::State &state)
{
    MeasureAgainstAnchor(
        state, [] { fixture->prepare(); }, [] { return fixture->anchor(); },
        [] { return fixture->work(); });
    state.counters["live_db_MB"] = double(QFileInfo(fixture->clinic.database).size()) / 1048576.0;
    state.counters["examinations"] = Exported;
    state.counters["exam_files_MB"] = double(fixture->bytes) / 1048576.0;
}

BENCHMARK(BM_CdExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture = std::make_unique<ExportFixture>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture.reset();
    return 0;
}
