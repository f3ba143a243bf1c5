#pragma once

#include "common/Services.h"
#include "platform/video/Preview.h"
#include "platform/video/VideoBackend.h"
#include "platform/video/VideoWidget.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/acquisition/MainVideoArea.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"

#include <QDir>
#include <QTest>

#include <memory>

namespace testing {

// A workstation folder with a blank database, the data module, fake message boxes and the test
// pattern devices in place of the machine's cameras. Windows made here put their stills into
// picDir(); they must be gone before the fixture.
class VideoWindowFixture
{
public:
    explicit VideoWindowFixture(int devices = 2) : backend(devices)
    {
        folder.createBlankDatabase();
        Services().video = &backend;
        dm.DataModuleCreate();
    }

    // Under the image root that the window creates at start.
    QString picDir() const { return folder.file(QStringLiteral("病人图片资料/E2024001")); }

    // A main window whose examination is `examNo` (none when empty), with the video rule `rule`.
    std::unique_ptr<TFrmMain> window(const QString &examNo = QStringLiteral("E2024001"),
                                     const QString &rule = QStringLiteral("1"))
    {
        auto w = std::make_unique<TFrmMain>();
        if (!examNo.isEmpty()) {
            // Opened as the operator would, so the entry fields show it; its image folder is
            // removed again, as the stills must make it themselves.
            w->records->InsertNewExam(examNo);
            w->recordCommands->OpenPatient(examNo);
            QDir(picDir()).removeRecursively();
        }
        w->settings.ConnectVideoAfterNewPatient = rule;
        const QString dir = examNo.isEmpty() ? QString() : picDir();
        w->videoArea->setPicDirSource([dir] { return dir; });
        return w;
    }

    TestAppFolder folder;
    ScopedServices services;
    video::TestVideoBackend backend;
    TDMMain dm;
};

// Waits until the widget shows a picture.
inline bool waitForPicture(const video::VideoWidget *w)
{
    return QTest::qWaitFor([w] { return !w->frame().isNull(); }, 10000);
}

inline bool near(QColor a, QColor b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

inline QColor deviceColour(int device)
{
    return QColor::fromRgb(video::TestVideoBackend::colours().value(device));
}

} // namespace testing
