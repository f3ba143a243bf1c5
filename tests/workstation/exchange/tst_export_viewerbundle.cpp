// The viewer in an exported folder starts on a computer that has nothing of ours: every library
// comes from the folder but the C library and the graphics drivers, it starts with an empty
// environment, on a system root holding only those, and from a read-only disc that does not let
// programs run.
#include "tests/support/BlankDbFixture.h"
#include "tests/support/CdFolder.h"
#include "workstation/exchange/CdExport.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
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

// Run as a child on the bundle's own Qt and ICU (its lib/ first on the library path, its icu/ as
// ICU's data): what the viewer asks of ICU, one answer a line. Chinese names sort by their
// reading, text in the Chinese legacy encodings decodes, case maps beyond ASCII.
const struct IcuProbe
{
    IcuProbe()
    {
        if (!qEnvironmentVariableIsSet("TARNIX_ICU_PROBE"))
            return;
        QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                          QStringLiteral("赵六")};
        QCollator chinese{QLocale(QLocale::Chinese, QLocale::China)};
        std::sort(names.begin(), names.end(), chinese);
        std::printf("collate %s\n", names.join(QLatin1Char(',')).toUtf8().constData());
        for (const char *codec : {"GB18030", "GBK", "GB2312", "Big5"}) {
            QStringDecoder decode(codec);
            // 温度 in GB18030, GBK and GB2312; 溫度 in Big5.
            const QByteArray bytes = QByteArray(codec) == "Big5" ? QByteArray("\xb7\xc5\xab\xd7")
                                                                  : QByteArray("\xce\xc2\xb6\xc8");
            std::printf("%s %s\n", codec, decode.isValid() ? QString(decode(bytes)).toUtf8().constData() : "-");
        }
        std::printf("upper %s\n", QLocale(QLocale::English).toUpper(QStringLiteral("straße")).toUtf8().constData());
        std::fflush(stdout);
        std::_Exit(0);
    }
} icuProbe;

// Run as a child on the bundle's own GStreamer (its lib/ first on the library path, its plugins
// alone): the sound server's sink loads with every library it links, and a clip with sound plays
// to its end (found by the type finders, its pictures decoded, its sound converted). One line each.
const struct MediaProbe
{
    MediaProbe()
    {
        const QByteArray clip = qgetenv("TARNIX_MEDIA_PROBE");
        if (clip.isEmpty())
            return;
        gst_init(nullptr, nullptr);
        if (GstElement *pulse = gst_element_factory_make("pulsesink", nullptr)) {
            std::printf("pulsesink loads\n");
            gst_object_unref(pulse);
        }
        const QByteArray launch = "playbin video-sink=fakesink audio-sink=\"audioconvert ! audioresample ! fakesink\" uri="
                                  + QUrl::fromLocalFile(QString::fromLocal8Bit(clip)).toEncoded();
        GError *error = nullptr;
        GstElement *playbin = gst_parse_launch(launch.constData(), &error);
        if (playbin && !error) {
            gst_element_set_state(playbin, GST_STATE_PLAYING);
            GstBus *bus = gst_element_get_bus(playbin);
            GstMessage *msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
                std::printf("played to the end\n");
            } else if (msg) {
                gst_message_parse_error(msg, &error, nullptr);
                std::printf("error: %s\n", error->message);
            }
            if (msg)
                gst_message_unref(msg);
            gst_object_unref(bus);
            gst_element_set_state(playbin, GST_STATE_NULL);
        } else {
            std::printf("error: %s\n", error ? error->message : "no playbin");
        }
        std::fflush(stdout);
        std::_Exit(0);
    }
} mediaProbe;

qint64 treeBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

void writeScript(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Stand-ins for this computer's programs that the launcher calls, first on its PATH: the copy
// (which notes what it reads off the disc, then does its work) and the desktop's notification and
// dialog tools (which note that they were asked). Every call is a line of the log.
struct HostTools
{
    explicit HostTools(const QList<const char *> &desktopTools = {"notify-send", "zenity", "kdialog"})
    {
        const QByteArray log = QFile::encodeName(dir.filePath(QStringLiteral("log")));
        // Notes "read <bytes> <path>" for a file or folder.
        const QByteArray noteRead = "noteRead() {\n"
                                    "  echo \"read $(find \"$1\" -type f -exec stat -c %s {} + | "
                                    "awk '{ s += $1 } END { print s + 0 }') $1\" >> '" + log + "'\n}\n";
        // cp: every file or folder named but the last, the target.
        writeScript(dir.filePath(QStringLiteral("cp")),
                    "#!/bin/sh\n" + noteRead
                        + "n=$#\ni=0\nfor a; do\n  i=$((i+1))\n  [ $i -lt $n ] || break\n"
                          "  case $a in -*) ;; *) noteRead \"$a\" ;; esac\ndone\nexec /bin/cp \"$@\"\n");
        for (const char *tool : desktopTools)
            writeScript(dir.filePath(QLatin1String(tool)),
                        QByteArray("#!/bin/sh\necho \"") + tool + " $*\" >> '" + log + "'\n");
    }
    QStringList environment() const
    {
        return {QStringLiteral("PATH=") + dir.path() + QStringLiteral(":/usr/bin:/bin")};
    }
    QStringList log() const
    {
        QFile f(dir.filePath(QStringLiteral("log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The bytes the copy read, and what it read.
    qint64 bytesRead(QStringList *sources) const
    {
        qint64 total = 0;
        for (const QString &line : log())
            if (line.startsWith(QStringLiteral("read "))) {
                total += line.section(QLatin1Char(' '), 1, 1).toLongLong();
                *sources << line.section(QLatin1Char(' '), 2);
            }
        return total;
    }

    // Beside the test program: the tests make the temporary folders unable to run programs.
    QTemporaryDir dir{QCoreApplication::applicationDirPath() + QStringLiteral("/host-tools-XXXXXX")};
};

// A build with our areas as shared libraries (the sanitizer build's): its bundle carries them,
// instrumented, each linking all it may need.
bool areasAsLibraries()
{
    return QFileInfo::exists(Bundle + QStringLiteral("/lib/libcommon.so"));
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
        // The viewer captures nothing: the camera's libraries stay off the disc (where our code
        // is linked statically, as in every build that exports discs).
        if (areasAsLibraries())
            return;
        const QStringList capture = QDir(viewer + QStringLiteral("/lib"))
                                        .entryList({QStringLiteral("libgphoto2*"), QStringLiteral("libexif*")});
        QVERIFY2(capture.isEmpty(), qPrintable(capture.join(QLatin1Char(' '))));
    }

    // A disc carries no symbol tables or debug sections: every program, plugin and library of the
    // bundle is stripped of them.
    void programsAndLibrariesAreStripped()
    {
        const QString viewer = m_cd + QStringLiteral("/viewer");
        QStringList unstripped;
        for (const QString &file : elfFilesOf(viewer)) {
            const Run r = run(QStringLiteral("/usr/bin/readelf"), {QStringLiteral("-SW"), file});
            QVERIFY2(r.exitCode == 0, qPrintable(file + r.err));
            if (r.out.contains(QStringLiteral(" .symtab ")) || r.out.contains(QStringLiteral(" .debug_")))
                unstripped << file.mid(viewer.size() + 1);
        }
        QVERIFY2(unstripped.isEmpty(), qPrintable(unstripped.join(QLatin1Char(' '))));
    }

    // ICU's tables on the disc hold what the viewer asks of them and little else: with the
    // bundle's own Qt and ICU, Chinese names sort by their reading, the Chinese legacy encodings
    // decode and case maps as before.
    void unicodeTablesKeepWhatTheViewerUses()
    {
        const QString viewer = m_cd + QStringLiteral("/viewer");
        QVERIFY2(treeBytes(viewer + QStringLiteral("/icu")) < 12 * 1024 * 1024,
                 qPrintable(QString::number(treeBytes(viewer + QStringLiteral("/icu")))));
        const Run r = run(QStringLiteral("/usr/bin/env"),
                          {QStringLiteral("-i"), QStringLiteral("TARNIX_ICU_PROBE=1"),
                           QStringLiteral("LD_LIBRARY_PATH=") + viewer + QStringLiteral("/lib"),
                           QStringLiteral("ICU_DATA=") + viewer + QStringLiteral("/icu"),
                           QCoreApplication::applicationFilePath()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList expected{QStringLiteral("collate 李四,王五,张三,赵六"), QStringLiteral("GB18030 温度"),
                                   QStringLiteral("GBK 温度"), QStringLiteral("GB2312 温度"),
                                   QStringLiteral("Big5 溫度"), QStringLiteral("upper STRASSE")};
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // Clips with sound play on the bundle's GStreamer alone, and its sound sink loads: the
    // libraries it carries as empty stand-ins (sound files, content-type guessing) are never asked.
    void clipsPlayOnTheBundlesOwnGStreamer()
    {
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.avi"));
        QVERIFY(testing::WriteTestClip(clip, 15, true));
        const QString viewer = m_cd + QStringLiteral("/viewer");
        const Run r = run(QStringLiteral("/usr/bin/env"),
                          {QStringLiteral("-i"), QStringLiteral("TARNIX_MEDIA_PROBE=") + clip,
                           QStringLiteral("LD_LIBRARY_PATH=") + viewer + QStringLiteral("/lib"),
                           QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0=") + viewer + QStringLiteral("/gstreamer-1.0"),
                           QStringLiteral("GST_PLUGIN_PATH_1_0="),
                           QStringLiteral("GST_PLUGIN_SCANNER_1_0=") + viewer + QStringLiteral("/libexec/gst-plugin-scanner"),
                           QStringLiteral("GST_REGISTRY_1_0=") + dir.filePath(QStringLiteral("registry.bin")),
                           QCoreApplication::applicationFilePath()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("pulsesink loads"), QStringLiteral("played to the end")}));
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

    // A viewer asked to end (a logout, `kill`) leaves as after its window closed: its private
    // temporary folder (the print scratch database, the lock) goes with it, and the launcher's
    // private cache too.
    void aViewerAskedToEndLeavesNoTemporaryFolder()
    {
        QTemporaryDir temp;
        QTemporaryDir runtime; // else Qt would make one in the temporary folder
        QProcess launcher;
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        launcher.setProcessEnvironment(env);
        launcher.start(QStringLiteral("/bin/sh"), {m_cd + QStringLiteral("/Veltrim.sh")});
        QVERIFY(launcher.waitForStarted());
        const QString lock = temp.filePath(QStringLiteral("veltrim-%1/.veltrim.lock").arg(::getuid()));
        // The viewer is the launcher's child; it is up once its session holds the lock.
        QString children;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(launcher.processId()));
                children = list.open(QIODevice::ReadOnly) ? QString::fromLatin1(list.readAll()).trimmed() : QString();
                return !children.isEmpty() && QFileInfo::exists(lock);
            }(),
            60000);
        const pid_t viewer = children.section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY(viewer > 0);
        QCOMPARE(::kill(viewer, SIGTERM), 0);
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 128 + SIGTERM);
        QDirIterator left(temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                          QDirIterator::Subdirectories);
        QStringList names;
        while (left.hasNext())
            names << left.next();
        QVERIFY2(names.isEmpty(), qPrintable(names.join(QLatin1Char(' '))));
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

    // A disc: read-only and mounted without the right to run programs. The launcher says at once
    // that the viewer is starting, copies the program code into a private temporary folder (the
    // fonts and ICU's tables are read on the disc, as far as they are used), runs it and removes
    // it afterwards.
    void startsFromAReadOnlyNoExecDisc()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir disc;
        QTemporaryDir temp;
        HostTools tools;
        const Run r = runFromDisc(disc.path(), QStringList{QStringLiteral("TMPDIR=") + temp.path(),
                                                           QStringLiteral("DISPLAY=:99")}
                                                   + tools.environment());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("started ") + m_newest);
        // The copy is gone; only the viewer's own private scratch folder may stay.
        const QStringList left = QDir(temp.path()).entryList({QStringLiteral("veltrim.*")},
                                                             QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));

        const QStringList log = tools.log();
        QVERIFY2(!log.isEmpty() && log.first().startsWith(QStringLiteral("notify-send ")),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(log.first().contains(QStringLiteral("正在启动")));
        // The report faces come from the disc, not from a folder only this computer has.
        QVERIFY2(r.err.contains(QStringLiteral("report fonts: ") + QDir(disc.path()).canonicalPath()
                                + QStringLiteral("/viewer/fonts\n")),
                 qPrintable(r.err));
        // The code, once, and nothing else.
        QStringList sources;
        const qint64 read = tools.bytesRead(&sources);
        const QString viewer = m_cd + QStringLiteral("/viewer");
        const qint64 data = treeBytes(viewer + QStringLiteral("/fonts"))
                            + treeBytes(viewer + QStringLiteral("/icu"));
        QVERIFY(data > 20 * 1024 * 1024);
        for (const QString &source : sources)
            QVERIFY2(!source.endsWith(QStringLiteral("/fonts")) && !source.endsWith(QStringLiteral("/icu")),
                     qPrintable(source));
        QCOMPARE(read, treeBytes(viewer) - data);
    }

    // What a disc carries of the viewer fits beside the examinations, and a start from a disc
    // that does not let programs run reads off it little more than a direct start does: the
    // export on a disc image of its own, started once each way on a fresh read-only mount, with
    // the bytes the disc gave counted at the device. The font cache is warm for both (a first
    // start makes it), and the window draws offscreen, which loads less of the code than a
    // desktop does: the direct start reads the least it can, the copy all of the code.
    void discIsSmallAndItsCopiedStartReadsLittleMore()
    {
        if (areasAsLibraries())
            QSKIP("this build keeps our code in shared libraries (as the sanitizer build does): its "
                  "bundle is not what a disc carries");
        const qint64 bundle = treeBytes(m_cd + QStringLiteral("/viewer"));
        QVERIFY2(bundle <= 120 * 1000 * 1000, qPrintable(QString::number(bundle)));
        if (::geteuid() != 0)
            QSKIP("disc images need root");
        if (QStandardPaths::findExecutable(QStringLiteral("mke2fs"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            QSKIP("mke2fs is not installed");
        QTemporaryDir work;
        const QString image = work.filePath(QStringLiteral("disc.img"));
        const qint64 megabytes = treeBytes(m_cd) / (1024 * 1024) + 64;
        const Run made = run(QStringLiteral("/usr/bin/env"),
                             {QStringLiteral("-i"), QStringLiteral("PATH=/usr/sbin:/sbin:/usr/bin:/bin"),
                              QStringLiteral("mke2fs"), QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ext4"),
                              QStringLiteral("-d"), m_cd, image, QString::number(megabytes) + QLatin1Char('M')});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const QString mountPoint = work.filePath(QStringLiteral("disc"));
        QVERIFY(QDir().mkpath(mountPoint));
        QTemporaryDir cache;
        QTemporaryDir temp;
        const QStringList env{QStringLiteral("XDG_CACHE_HOME=") + cache.path(),
                              QStringLiteral("TMPDIR=") + temp.path(),
                              QStringLiteral("PATH=/usr/sbin:/sbin:/usr/bin:/bin")};
        // The disc on a fresh loop device of its own (mount's own loop option would take up one
        // that still holds this image, with what it read cached), mounted in a mount namespace of
        // the start's. Detached at once, the device goes with the mount, also when the start does
        // not end.
        const auto bytesRead = [&](const QString &options) -> qint64 {
            const QString script =
                QStringLiteral("dev=$(losetup -r -f --show '%1') || exit 9; "
                               "mount -o ro,%3 \"$dev\" '%2'; mounted=$?; losetup -d \"$dev\"; "
                               "[ $mounted = 0 ] || exit 9; "
                               "stat=/sys/block/${dev#/dev/}/stat; before=$(awk '{ print $3 }' $stat); "
                               "sh '%2/Veltrim.sh' > /dev/null; rc=$?; "
                               "after=$(awk '{ print $3 }' $stat); umount '%2'; "
                               "echo $(( (after - before) * 512 )); exit $rc")
                    .arg(image, mountPoint, options);
            const Run r = run(QStringLiteral("/usr/bin/env"),
                              QStringList{QStringLiteral("-i")} + env + startEnvironment()
                                  + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"),
                                                QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
            if (r.exitCode == 9)
                return -2; // no loop device or no mount here: nothing of the viewer's was run
            if (r.exitCode != 0) {
                qWarning("start with %s failed: %s", qPrintable(options), qPrintable(r.err));
                return -1;
            }
            return r.out.trimmed().toLongLong();
        };
        const qint64 warming = bytesRead(QStringLiteral("exec")); // makes the font cache
        if (warming == -2)
            QSKIP("this machine gives no loop device to mount a disc image on");
        QVERIFY(warming > 0);
        const qint64 direct = bytesRead(QStringLiteral("exec"));
        const qint64 copied = bytesRead(QStringLiteral("noexec"));
        QVERIFY(direct > 0 && copied > 0);
        qInfo("bundle %lld bytes; read off the disc: direct start %lld, copied start %lld (%.2fx)", bundle,
              direct, copied, double(copied) / double(direct));
        QVERIFY2(copied * 5 <= direct * 6, qPrintable(QStringLiteral("%1 against %2").arg(copied).arg(direct)));
    }

    // Every start from a disc runs a new copy; the font cache still stays one file, wherever the
    // disc or the folder lies, and what earlier viewers left (a cache per start) is removed.
    void fontCacheStaysOneFile()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir disc;
        QTemporaryDir cache;
        const QString old = cache.filePath(QStringLiteral("veltrim-fontconfig"));
        QVERIFY(QDir().mkpath(old));
        QVERIFY(QFile(old + QStringLiteral("/0123-le64.cache-8")).open(QIODevice::WriteOnly));
        QTemporaryDir temp;
        const QStringList env{QStringLiteral("XDG_CACHE_HOME=") + cache.path(),
                              QStringLiteral("TMPDIR=") + temp.path()};
        for (int start = 0; start < 2; ++start) {
            const Run r = runFromDisc(disc.path(), env);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        const Run direct = run(QStringLiteral("/usr/bin/env"),
                               QStringList{QStringLiteral("-i")} + env + startEnvironment()
                                   + QStringList{QStringLiteral("/bin/sh"), m_cd + QStringLiteral("/Veltrim.sh")});
        QVERIFY2(direct.exitCode == 0, qPrintable(direct.err));
        QStringList caches;
        QDirIterator it(cache.path(), {QStringLiteral("*.cache-*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            caches << it.next();
        QCOMPARE(caches.size(), 1);
        QVERIFY(!QFileInfo::exists(old));
    }

    // No temporary folder can run the viewer (all of them are mounted without the right to run
    // programs): the launcher ends with its reason on the terminal and, when there is a desktop,
    // in a dialog of the desktop's own.
    void nowhereToRunIsShownOnTheDesktop_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("xmessageOnly");
        QTest::newRow("desktop") << true << false;
        QTest::newRow("terminal only") << false << false;
        QTest::newRow("desktop with xmessage only") << true << true;
    }
    void nowhereToRunIsShownOnTheDesktop()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, xmessageOnly);
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir disc;
        if (xmessageOnly)
            for (const char *tool : {"notify-send", "zenity", "kdialog"})
                if (!QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}).isEmpty())
                    QSKIP("this computer has a desktop dialog tool, which the launcher prefers to xmessage");
        HostTools tools = xmessageOnly ? HostTools({"xmessage"}) : HostTools();
        // /tmp and /var/tmp as they are, but without the right to run programs; no home folder.
        // The stand-in tools keep that right wherever the build lies, under /tmp too.
        const QString noexec = QStringLiteral("for d in /tmp /var/tmp; do mount --bind $d $d && "
                                              "mount -o remount,bind,noexec $d || exit 9; done; "
                                              "mount --bind '%1' '%1' && mount -o remount,bind,exec '%1' "
                                              "|| exit 9; ")
                                   .arg(tools.dir.path());
        QTemporaryDir temp;
        QStringList env = tools.environment() << QStringLiteral("TMPDIR=") + temp.path();
        if (desktop)
            env << QStringLiteral("DISPLAY=:99");
        const Run r = runFromDisc(disc.path(), env, noexec);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no temporary folder")), qPrintable(r.err));
        // Not only why: what to do.
        const QString whatToDo = QStringLiteral("Copy all files of the disc");
        QVERIFY2(r.err.contains(whatToDo), qPrintable(r.err));
        QStringList dialogs;
        for (const QString &line : tools.log())
            if (line.startsWith(xmessageOnly ? QStringLiteral("xmessage") : QStringLiteral("zenity --error")))
                dialogs << line;
        QCOMPARE(dialogs.size(), desktop ? 1 : 0);
        if (desktop && !xmessageOnly)
            QVERIFY2(dialogs.first().contains(QStringLiteral("光盘浏览程序无法启动")), qPrintable(dialogs.first()));
        // xmessage's core fonts have no Chinese: it gets the reason in English, nothing else.
        if (xmessageOnly) {
            const QString line = dialogs.first();
            QVERIFY2(line.contains(QStringLiteral("no temporary folder")), qPrintable(line));
            QVERIFY2(line.contains(whatToDo), qPrintable(line));
            for (const QChar c : line)
                QVERIFY2(c.unicode() < 0x80, qPrintable(line));
        }
        // Each folder is tried before anything is copied into it, and left as it was.
        QStringList sources;
        QCOMPARE(tools.bytesRead(&sources), 0);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

private:
    // The export seen through a read-only, no-exec mount at mountPoint, in a mount namespace of
    // its own; `before` runs first in that namespace.
    Run runFromDisc(const QString &mountPoint, const QStringList &env, const QString &before = {})
    {
        const QString script =
            before
            + QStringLiteral("mount --bind '%1' '%2' && mount -o remount,bind,ro,noexec '%2' && "
                             "test ! -x '%2/viewer/Veltrim' && exec /bin/sh '%2/Veltrim.sh'")
                  .arg(m_cd, mountPoint);
        return run(QStringLiteral("/usr/bin/env"),
                   QStringList{QStringLiteral("-i")} + env + startEnvironment()
                       + QStringList{QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"),
                                     QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
    }
};

QTEST_MAIN(TestExportViewerBundle)
#include "tst_export_viewerbundle.moc"
