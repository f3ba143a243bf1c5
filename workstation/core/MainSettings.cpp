/*
 * Turns stored setting text into typed values and window decisions. This covers lenient integer
 * and time parsing, the one read of every main-window key through a reader the caller supplies,
 * the default data folders, and the main window's placement and title toggle. It also holds the
 * clock text and the function-key map. Parsing falls back to fixed defaults instead of failing.
 */
#include "workstation/core/MainSettings.h"

#include "common/SysParam.h"
#include "platform/system/Folders.h"
#include "workstation/acquisition/RecordingFiles.h"

#include <QDir>
#include <QLocale>

int SettingInt(const QString &text, int fallback)
{
    bool ok = false;
    // Parsing ignores the system locale and works on the trimmed text: " 42 " gives 42, while ""
    // or "4x" gives the fallback.
    const int value = QLocale::c().toInt(text.trimmed(), &ok);
    return ok ? value : fallback;
}

QTime ReadAutoBakTime(const QString &text)
{
    const QString t = text.trimmed();
    // Tried in order for each locale, and the first form that gives a valid time wins: "13:30"
    // fails both forms with seconds, then matches "HH:mm".
    static const char *const forms[] = {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm",
                                        "h:mm:ss AP", "h:mm AP", "AP h:mm:ss", "AP h:mm"};
    // Older builds wrote the system's time format, which may carry a Chinese AM/PM mark.
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Chinese, QLocale::China)}) {
        for (const char *form : forms) {
            const QTime time = locale.toTime(t, QString::fromLatin1(form));
            if (time.isValid())
                return time;
        }
    }
    // No form matched in either locale, empty text included.
    return QTime(13, 30);
}

QString AutoBakTimeText(const QTime &time)
{
    // This is the form ReadAutoBakTime tries first, so a written time reads back at the first try.
    return time.toString(QStringLiteral("HH:mm:ss"));
}

MainSettings MainSettings::read(const Reader &readKey)
{
    MainSettings s;
    // Keys go to the reader as UTF-8, so the Chinese key is asked for under its own name.
    auto text = [&](const char *key) { return readKey(QString::fromUtf8(key)); };
    auto trimmed = [&](const char *key) { return text(key).trimmed(); };
    auto number = [&](const char *key, int fallback) { return SettingInt(text(key), fallback); };

    s.UnitName = text("UnitName");
    s.ReportTitle = text("ReportTitle");
    s.USGXH = text("USGXH");
    s.USGCJ = text("USGCJ");
    s.ModPicBaseDir = text("ModPicBaseDir");
    s.WordReportDir = text("WordReportDir");
    s.PicBaseDir = text("PicBaseDir");
    s.VideoBaseDir = text("VideoBaseDir");
    s.ConnectVideoAfterNewPatient = text("新增患者后才能连接到视频");
    // An empty value counts as missing and gives "1"; a value of spaces is kept, since this key is
    // not trimmed.
    if (s.ConnectVideoAfterNewPatient.isEmpty())
        s.ConnectVideoAfterNewPatient = QStringLiteral("1");
    s.DCPicDir = text("DCPicDir");
    // Only exactly "1" is true: " 1" or "2" is false, whereas VideoNameDialog is trimmed before
    // the comparison.
    s.DCDelOld = text("DCDelOld") == QLatin1String("1");
    s.AddTimeFlag = text("AddTimeFlag") == QLatin1String("1");
    // A negative switch would index the video switch's items from the end; it selects nothing.
    s.VideoSwitch = std::max(0, number("VideoSwitch", 0));
    s.ZDCKStyle = number("ZDCKStyle", 0);
    s.UseRepShenHe = number("UseRepShenHe", 0);
    s.UseRepImageFlag = number("UseRepImageFlag", 0);
    s.DJStyle = number("DJStyle", 0);
    s.VideoNameDialog = trimmed("VideoNameDialog") == QLatin1String("1");
    s.RecordTimeOut = RecordTimeOutMinutes(number("RecordTimeOut", 20));
    s.VideoCard = number("VideoCard", 0);
    s.VideoProcApp = trimmed("VideoProcApp");
    s.AutoBakDir = trimmed("AutoBakDir");
    s.YHKB = trimmed("YHKB");
    s.AutoBakDay = number("AutoBakDay", 0);
    s.AutoBakTime = ReadAutoBakTime(text("AutoBakTime"));
    // Only 1 turns these on; 2 counts as off.
    s.UseDictDefaultValue = number("UseDictDefaultValue", 0) == 1;
    s.UsePartParam = number("UsePartParam", 0) == 1;
    s.FixedScreenSize = text("FixedScreenSize");
    s.FixedScreenPosition = text("FixedScreenPosition");
    s.ConfirmAddNewPatient = text("ConfirmAddNewPatient");
    const int rotate = number("CapImgRotate", 0);
    // Same rule as the recording view's turn: 45 or -90 becomes 0.
    s.CapImgRotate = (rotate == 90 || rotate == 180 || rotate == 270) ? rotate : 0;
    s.CapImgShape = number("CapImgShape", 0);
    s.EnableStoreSCP = number("EnableStoreSCP", 0);
    s.StoreSCPPort = number("StoreSCPPort", 2008);
    s.StoreSCPAETitle = trimmed("StoreSCPAETitle");
    s.StoreSCPTempDir = trimmed("StoreSCPTempDir");
    return s;
}

const DefaultFolder DefaultFolders[4] = {
    {"PicBaseDir", "病人图片资料", "病人图片存储位置"},
    {"VideoBaseDir", "病人录像资料", "病人录像存储位置"},
    {"WordReportDir", "Word报告", "Word报告存储目录"},
    {"ModPicBaseDir", "模板图片", "模板（病例对照）图片所在目录"},
};

void EnsureDefaultFolders(SysParamStore &store, const QString &appDir)
{
    // A closed store is neither read nor written, and no folder is made.
    if (!store.isOpen())
        return;
    for (const DefaultFolder &f : DefaultFolders) {
        const QString key = QString::fromUtf8(f.key);
        const QString value = store.read(key).trimmed();
        // Any other value is kept as it stands, even when it names a folder that does not exist.
        if (!value.isEmpty() && value != QStringLiteral("空"))
            continue;
        // With appDir /opt/app and key PicBaseDir this gives /opt/app/病人图片资料.
        const QString path = QDir(appDir).filePath(QString::fromUtf8(f.folder));
        sys::MakePrivateFolder(path, true);
        store.writeDefault(key, path, QString::fromUtf8(f.description));
    }
}

WindowPlacement PlaceMainWindow(const QSize &screen, int workAreaHeight,
                                const QString &fixedScreenSize, const QString &fixedScreenPosition)
{
    WindowPlacement p;
    const int w = screen.width();
    const int h = screen.height();
    // An absent key counts as a fixed size; only "0" asks for the maximised window.
    if (fixedScreenSize.trimmed() == QLatin1String("0") || w <= 1024 || h <= 768)
        return p;
    p.fixed = true;
    // Integer division rounds towards zero, as the halves are meant to.
    const int centreX = (w - 1024) / 2;
    // For a 1920 by 1080 screen, centreX is 448 and centreY is 156.
    const int centreY = (h - 768) / 2;
    // A position that is unreadable or not listed falls to the default, centred on both axes.
    switch (SettingInt(fixedScreenPosition, 0)) {
    case 1:
        p.topLeft = QPoint(0, 0);
        break;
    case 2:
        p.topLeft = QPoint(0, centreY);
        break;
    case 3:
        p.topLeft = QPoint(centreX, 0);
        break;
    default:
        p.topLeft = QPoint(centreX, centreY);
        break;
    }
    // The frame runs from its top edge down to the bottom of the work area: a work area 1040 high
    // with a top at 156 gives 884.
    p.frameHeight = workAreaHeight - p.topLeft.y();
    return p;
}

TitleToggle TitleBarToggle(const QString &fixedScreenSize, Qt::WindowStates state)
{
    // Here the key must read as the integer 1, so " 1 " counts after trimming, while
    // PlaceMainWindow compares the trimmed text with "0".
    if (SettingInt(fixedScreenSize, 0) == 1)
        return state.testFlag(Qt::WindowMinimized) ? TitleToggle::ShowNormal : TitleToggle::Minimise;
    // A window flagged both maximised and minimised gets Maximise, which brings it back, not a
    // second Minimise.
    return state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowMinimized)
               ? TitleToggle::Minimise
               : TitleToggle::Maximise;
}

QString ClockText(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

FunctionKeyAction MapFunctionKey(int key, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButtons buttons)
{
    // Only Shift, Alt and Control count; Meta or the keypad flag still let the key through.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    // A held mouse button blocks the key as well: F2 pressed while dragging does nothing.
    if (held != Qt::NoModifier || buttons != Qt::NoButton)
        return FunctionKeyAction::None;
    switch (key) {
    case Qt::Key_F2: return FunctionKeyAction::CaptureImage;
    case Qt::Key_F3: return FunctionKeyAction::Record;
    case Qt::Key_F4: return FunctionKeyAction::PrintA4;
    case Qt::Key_F5: return FunctionKeyAction::PrintB5;
    case Qt::Key_F6: return FunctionKeyAction::ImageProcess;
    case Qt::Key_F7: return FunctionKeyAction::Vocabulary;
    case Qt::Key_F8: return FunctionKeyAction::PreviousPatient;
    case Qt::Key_F9: return FunctionKeyAction::NextPatient;
    case Qt::Key_F10: return FunctionKeyAction::ToggleMinimised;
    case Qt::Key_F11: return FunctionKeyAction::LivePseudoColour;
    case Qt::Key_F12: return FunctionKeyAction::HideVideoArea;
    default: return FunctionKeyAction::None;
    }
}
