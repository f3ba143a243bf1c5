#pragma once

#include "common/Services.h"
#include "tests/support/CdFolder.h"
#include "tests/support/FakeColorDialogService.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "viewer/UDMMain.h"
#include "viewer/UMain.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace testing {

// Today as the viewer's tests see it.
inline const QDate FixedToday(2024, 3, 15);

// A CD folder as the viewer's own folder, fake services, and the viewer's data module and main
// window made on demand (after the folder is complete).
class ViewerFixture
{
public:
    ViewerFixture() : cd(folder.path())
    {
        Services().colorDialog = &colors;
    }
    ~ViewerFixture()
    {
        window.reset();
        dm.reset();
    }

    // Three examinations, a booking and one dated after today.
    void addStandardExams()
    {
        add({"20240310-000001", "2024-03-10", "1", {"a1.jpg", "a2.jpg"}, {}});
        add({"20240315-000001", "2024-03-15", "1", {"b1.jpg", "b2.jpg", "b3.jpg"}, {"b.avi"}});
        add({"20240315-000002", "2024-03-15", "0", {}, {}}); // booking
        add({"20240320-000001", "2024-03-20", "1", {"c1.jpg"}, {}}); // after today
    }

    struct Row
    {
        const char *jcbh, *jcsj, *zt1;
        QStringList images, clips;
    };
    void add(const Row &r)
    {
        CdExam e;
        e.jcbh = QString::fromLatin1(r.jcbh);
        e.jcsj = QString::fromLatin1(r.jcsj);
        e.zt1 = QString::fromLatin1(r.zt1);
        e.images = r.images;
        e.clips = r.clips;
        e.marked = r.images;
        cd.addExam(e);
    }

    // Opens the viewer as the program does; show: run the window's first showing.
    TFrmMain &start(bool show = true)
    {
        cd.finish();
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
        window = std::make_unique<TFrmMain>();
        window->setToday([] { return FixedToday; });
        window->setDescriptionShower([this] { ++descriptionsShown; });
        if (show)
            window->FormShow();
        return *window;
    }

    QList<FakeMessageService::Shown> errors() const
    {
        QList<FakeMessageService::Shown> list;
        for (const auto &m : services.messages.shown)
            if (m.kind == ui::MessageKind::Error)
                list << m;
        return list;
    }
    FakeMessageService &messages() { return services.messages; }
    QString databasePath() const { return folder.file(QStringLiteral("ExamResult/DATA.qvd")); }
    QByteArray databaseBytes() const
    {
        QFile f(databasePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TestAppFolder folder;
    ScopedTempFolder temp; // the viewer's scratch files and Word reports go here
    ScopedServices services;
    FakeColorDialogService colors;
    CdFolderBuilder cd;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFrmMain> window;
    int descriptionsShown = 0;
};

} // namespace testing
