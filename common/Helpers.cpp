#include "common/Helpers.h"

#include "common/AppPaths.h"
#include "common/Services.h"
#include "platform/report/ReportFonts.h"
#include "platform/system/InputMethodService.h"
#include "platform/system/ShellService.h"
#include "platform/ui/MessageService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QSaveFile>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include <fontconfig/fontconfig.h>

namespace {

// Any fixed 10-character ASCII text; values stay readable only by a build with the same key.
constexpr char ScrambleKey[] = "R7kT2mQ9xL";
static_assert(sizeof(ScrambleKey) == 11, "the scramble key has 10 characters");

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString settingIniPath()
{
    return AppPath(QStringLiteral("Setting.ini"));
}

QString settingIniKey(const QString &key)
{
    return QStringLiteral("settings/") + key;
}

} // namespace

void ShowInfo(const QString &text)
{
    Messages().showInfo(QStringLiteral("提示信息"), text);
}

void ShowError(const QString &text)
{
    Messages().showError(QStringLiteral("错误提示"), text);
}

int AskYesNoCancel(const QString &text, const QString &caption)
{
    return Messages().askYesNoCancel(caption, text);
}

void ActivateFavorIME(const QString &name)
{
    if (name.isEmpty())
        return;
    sys::InputMethodService &ime = InputMethods();
    const QStringList installed = ime.installed();
    if (installed.isEmpty())
        return;
    if (name.compare(ime.defaultMethod(), Qt::CaseInsensitive) == 0)
        return;
    ime.activate(name);
}

bool OpenWithShell(const QString &fileName)
{
    return Shell().open(fileName);
}

namespace {

// Digits as typed, without digit grouping: "1,000" is no number here, for the callers convert
// the accepted text themselves and would store a grouped one as 0.
const QLocale &plainNumbers()
{
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    return locale;
}

} // namespace

bool IsIntegerText(const QString &text)
{
    bool ok = false;
    plainNumbers().toInt(text.trimmed(), &ok);
    return ok;
}

bool IsFloatText(const QString &text)
{
    bool ok = false;
    const double value = plainNumbers().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

QByteArray ScrambleText(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // Position I takes the key character at 1-based position (I mod 10) + 1.
        const int digit = static_cast<unsigned char>(ScrambleKey[i % 10]) % 10;
        out.append(char(static_cast<unsigned char>(text.at(i - 1)) ^ digit));
    }
    return out;
}

QString ReadSettingIni(const QString &key)
{
    QSettings ini(settingIniPath(), QSettings::IniFormat);
    return ini.value(settingIniKey(key), QString()).toString();
}

void WriteSettingIni(const QString &key, const QString &value)
{
    // QSettings replaces the file keeping the permissions of the one it replaces, so a new file
    // is first made readable by its owner only.
    const QString path = settingIniPath();
    if (!QFile::exists(path)) {
        QFile create(path);
        create.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly);
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(settingIniKey(key), value);
    ini.sync();
}

QString ReadScrambledSettingIni(const QString &key)
{
    const QByteArray hex = ReadSettingIni(key).toLatin1();
    return QString::fromUtf8(ScrambleText(QByteArray::fromHex(hex)));
}

void WriteScrambledSettingIni(const QString &key, const QString &value)
{
    WriteSettingIni(key, QString::fromLatin1(ScrambleText(value.toUtf8()).toHex()));
}

namespace {

QString resourcePath(const QString &type, const QString &name)
{
    const QString exact = QStringLiteral(":/%1/%2").arg(type, name);
    if (QFile::exists(exact))
        return exact;
    // Resource names are looked up without regard to case.
    QDirIterator types(QStringLiteral(":/"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (types.hasNext()) {
        const QFileInfo t(types.next());
        if (t.fileName().compare(type, Qt::CaseInsensitive) != 0)
            continue;
        QDirIterator files(t.filePath(), QDir::Files);
        while (files.hasNext()) {
            const QFileInfo f(files.next());
            if (f.fileName().compare(name, Qt::CaseInsensitive) == 0)
                return f.filePath();
        }
    }
    return {};
}

bool writeAtomically(const QString &fileName, QIODevice &source,
                     const std::function<void(qint64, qint64)> &progress = {})
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // What is written here is the program's data (databases, their copies, the print scratch
    // file, imported images): readable by the owner only, from before the first byte.
    if (!out.setPermissions(OwnerOnly)) {
        out.cancelWriting();
        return false;
    }
    char buffer[64 * 1024];
    qint64 done = 0;
    while (!source.atEnd()) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0 || out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
        done += n;
        if (progress)
            progress(done, source.size());
    }
    return out.commit();
}

} // namespace

bool SaveResourceToFile(const QString &type, const QString &name, const QString &fileName)
{
    const QString path = resourcePath(type, name);
    if (path.isEmpty())
        return false;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    QFile::remove(fileName);
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
        return false;
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        out.remove();
        return false;
    }
    out.close();
    return out.error() == QFileDevice::NoError;
}

bool CopyFileSafely(const QString &source, const QString &target,
                    const std::function<void(qint64, qint64)> &progress)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isFile())
        return false;
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeAtomically(target, in, progress);
}

void InstallFontSubstitutions()
{
    // The report faces first: the same glyphs, and text that reads right when copied out of a
    // PDF. The installed fonts stand in when they are missing.
    report::loadReportFonts();
    InstallFontSubstitutionNames();
}

void InstallFontSubstitutionNames()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {report::kReportSerifFamily, QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {report::kReportSansFamily, QStringLiteral("Noto Sans CJK SC")});
}

namespace {

QFuture<void> &fontConfiguration()
{
    static QFuture<void> reading;
    return reading;
}

} // namespace

void BeginFontConfiguration()
{
    fontConfiguration() = QtConcurrent::run([] { FcInit(); });
}

void FillFontDatabaseInBackground()
{
    QThreadPool::globalInstance()->start([configuration = fontConfiguration()]() mutable {
        // Qt reads the configuration itself when nobody has; waiting for a reading under way
        // keeps it from being read twice at once.
        configuration.waitForFinished();
        QFontDatabase::families();
    });
}

void InstallQtTranslations()
{
    static QTranslator qtBase;
    if (qtBase.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                    QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtBase);
}
