// The viewer in an exported folder starts on a computer that has nothing of ours: every library
// comes from the folder but the C library and the graphics drivers, it starts with an empty
// environment, on a system root holding only those, and from a read-only disc that does not let
// programs run.
#include "tests/support/BlankDbFixture.h"
#include "workstation/exchange/CdExport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString Bundle = QStringLiteral(TARNIX_VIEWER_BUNDLE);

// What the host supplies: the C library with its loader, and the graphics driver stack.
bool hostLibrary(const QString &soname)
{
    static const QRegularExpression host(QStringLiteral(
        "^(linux-vdso\\.so\\.1|ld-linux-x86-64\\.so\\.2|libc\\.so\\.6|libm\\.so\\.6|libdl\\.so\\.2|"
        "libpthread\\.so\\.0|librt\\.so\\.1|libresolv\\.so\\.2|libutil\\.so\\.1|"
        "libGL\\.so\\.1|libGLX\\.so\\.0|libEGL\\.so\\.1|libOpenGL\\.so\\.0|libGLdispatch\\.so\\.0)$"));
    return host.match(soname).hasMatch();
}

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    // env -i in the arguments empties the environment; the process starts from an empty one too.
    p.setProcessEnvironment(QProcessEnvironment());
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The viewer's start check, and only what a sanitizer build needs besides it (its leak report
// names system libraries that the suppressions of the test run would cover).
QStringList startEnvironment()
{
    QStringList env{QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VELTRIM_START_CHECK=1")};
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        env << QStringLiteral("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

QStringList elfFilesOf(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(4) == "\x7f" "ELF")
            files << path;
    }
    return files;
}

} // namespace

class TestExportViewerBundle : public QObject
{
    Q_OBJECT

    testing::BlankDbFixture *m_clinic = nullptr;
    QTemporaryDir m_root; // a system root; the export lies in its cd/
    QString m_cd;
    QString m_newest;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Bundle + QStringLiteral("/Veltrim")).isExecutable(),
                 "the build collects the viewer bundle");
        m_clinic = new testing::BlankDbFixture;
        sql::Database &db = m_clinic->db;
        QList<qint64> ids;
        for (const auto &[jcbh, jcsj] : {std::pair{"20240310-000001", "2024-03-10"},
                                         std::pair{"20240311-000002", "2024-03-11"}}) {
            const QString pic = m_clinic->folder.file(QStringLiteral("pic/") + QLatin1String(jcbh));
            QDir().mkpath(pic);
            QFile f(pic + QStringLiteral("/1.jpg"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not decoded here");
            f.close();
            db.execute(QStringLiteral("insert into PatientInfo (jcbh,xm,jcsj,picdir) values (?,'测试',?,?)"),
                       {QLatin1String(jcbh), QLatin1String(jcsj), pic});
            ids << db.lastInsertId();
        }
        m_newest = QStringLiteral("20240311-000002");
        m_cd = m_root.filePath(QStringLiteral("cd"));
        QDir().mkpath(m_cd);
        CdExportSources sources = CdExportSourcesOf(m_clinic->folder.path());
        sources.viewerBundle = Bundle;
        const CdExportOutcome outcome = ExportCdFolder(LoadExportExams(db, ids), ids, sources, m_cd,
                                                       CdExportOptions{true, QStringLiteral("说明")});
        QVERIFY2(outcome.ok(), qPrintable(CdExportProblemsText(outcome)));
    }

    void cleanupTestCase() { delete m_clinic; }

    // ldd with nothing but the bundle on the library path: every library any program or plugin
    // of the bundle loads resolves, and from the bundle unless the host must supply it.
    void librariesResolveFromTheBundle()
    {
        const QString viewer = m_cd + QStringLiteral("/viewer");
        const QStringList elfs = elfFilesOf(viewer);
        QVERIFY(elfs.contains(viewer + QStringLiteral("/Veltrim")));
        QVERIFY(elfs.size() > 20);
        static const QRegularExpression line(QStringLiteral("^\\s*(\\S+) => (.*?)(?: \\(0x[0-9a-f]+\\))?$"));
        for (const QString &file : elfs) {
            const Run r = run(QStringLiteral("/usr/bin/env"),
                              {QStringLiteral("-i"), QStringLiteral("LD_LIBRARY_PATH=") + viewer + QStringLiteral("/lib"),
                               QStringLiteral("/usr/bin/ldd"), file});
            QVERIFY2(r.exitCode == 0, qPrintable(file + r.err));
            for (const QString &l : r.out.split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch m = line.match(l);
                if (!m.hasMatch())
                    continue;
                const QString soname = m.captured(1);
                const QString path = m.captured(2);
                QVERIFY2(path != QStringLiteral("not found"), qPrintable(file + QStringLiteral(": ") + soname));
                QVERIFY2(path.startsWith(viewer + QLatin1Char('/')) || hostLibrary(soname),
                         qPrintable(file + QStringLiteral(": ") + soname + QStringLiteral(" from ") + path));
            }
        }
    }

    // The launcher with an empty environment on this computer: the viewer opens the folder's
    // newest examination and ends cleanly.
    void startsWithAnEmptyEnvironment()
    {
        const Run r = run(QStringLiteral("/usr/bin/env"),
                          QStringList{QStringLiteral("-i")} + startEnvironment()
                              + QStringList{QStringLiteral("/bin/sh"), m_cd + QStringLiteral("/Veltrim.sh")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("started ") + m_newest);
    }

    // A system root with a shell, the C library and the graphics libraries, nothing else.
    void startsOnAFreshSystemRoot()
    {
        if (::geteuid() != 0)
            QSKIP("a system root of its own needs chroot, which needs root");
        const QString root = m_root.path();
        const QString libDir = root + QStringLiteral("/lib/x86_64-linux-gnu");
        QVERIFY(QDir().mkpath(libDir) && QDir().mkpath(root + QStringLiteral("/lib64"))
                && QDir().mkpath(root + QStringLiteral("/bin")) && QDir().mkpath(root + QStringLiteral("/tmp")));
        ::chmod(QFile::encodeName(root + QStringLiteral("/tmp")).constData(), 01777);
        QFile::remove(root + QStringLiteral("/bin/sh"));
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), root + QStringLiteral("/bin/sh")));
        for (const char *lib : {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
                                "libresolv.so.2", "libGLX.so.0", "libEGL.so.1", "libOpenGL.so.0",
                                "libGLdispatch.so.0"}) {
            const QString from = QStringLiteral("/lib/x86_64-linux-gnu/") + QLatin1String(lib);
            if (QFileInfo::exists(from))
                QFile::copy(QFileInfo(from).canonicalFilePath(), libDir + QLatin1Char('/') + QLatin1String(lib));
        }
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral("/lib64/ld-linux-x86-64.so.2")).canonicalFilePath(),
                            root + QStringLiteral("/lib64/ld-linux-x86-64.so.2")));
        // Sanitizers read /proc: a private mount namespace gives the root one.
        const QString script = QStringLiteral("mkdir -p '%1/proc' && mount -t proc proc '%1/proc' && "
                                              "exec /usr/sbin/chroot '%1' /bin/sh /cd/Veltrim.sh")
                                   .arg(root);
        const Run r = run(QStringLiteral("/usr/bin/env"),
                          QStringList{QStringLiteral("-i")} + startEnvironment()
                              + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"),
                                            QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("started ") + m_newest);
    }

    // A disc: read-only and mounted without the right to run programs. The launcher runs a
    // private copy of the viewer and removes it afterwards.
    void startsFromAReadOnlyNoExecDisc()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir disc;
        QTemporaryDir temp;
        const QString script =
            QStringLiteral("mount --bind '%1' '%2' && mount -o remount,bind,ro,noexec '%2' && "
                           "test ! -x '%2/viewer/Veltrim' && exec /bin/sh '%2/Veltrim.sh'")
                .arg(m_cd, disc.path());
        const Run r = run(QStringLiteral("/usr/bin/env"),
                          QStringList{QStringLiteral("-i"), QStringLiteral("TMPDIR=") + temp.path()}
                              + startEnvironment()
                              + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"),
                                            QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("started ") + m_newest);
        // The copy is gone; only the viewer's own private scratch folder may stay.
        const QStringList left = QDir(temp.path()).entryList({QStringLiteral("veltrim.*")},
                                                             QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TestExportViewerBundle)
#include "tst_export_viewerbundle.moc"
