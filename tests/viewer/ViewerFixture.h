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
#include <QSemaphore>
#include <QThread>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTest>

#include <atomic>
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

    // Opens the viewer as its program does: the data module opens the copy on a worker thread
    // (with open) while the window shows; returns once the window is on screen.
    TFrmMain &startShown(TDMMain::CopyOpener open = OpenDatabaseCopy)
    {
        cd.finish();
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreateInBackground(std::move(open));
        window = std::make_unique<TFrmMain>();
        window->setToday([] { return FixedToday; });
        window->setDescriptionShower([this] { ++descriptionsShown; });
        window->resize(1280, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the viewer's window was not exposed");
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

// Opens the database copy on the data module's worker thread only once the test lets it.
// Declared after the fixture, so that a failing test lets the worker go before the data module
// waits for it.
class HeldCopyOpener
{
public:
    ~HeldCopyOpener() { release(); }
    TDMMain::CopyOpener opener()
    {
        return [this](const QString &path) {
            m_thread = QThread::currentThread();
            m_begun.release();
            m_go.tryAcquire(1, 60000);
            return OpenDatabaseCopy(path);
        };
    }
    // Waits until the worker has begun; the thread it runs on.
    QThread *begun()
    {
        return m_begun.tryAcquire(1, 10000) ? m_thread.load() : nullptr;
    }
    void release() { m_go.release(); }

private:
    QSemaphore m_begun, m_go;
    std::atomic<QThread *> m_thread{nullptr};
};

} // namespace testing
