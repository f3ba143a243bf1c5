#include "workstation/records/UDelMultiPatient.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "workstation/records/ExamRecords.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The file removals of committed deletions, run on threads of their own so that the window goes
// on painting and counting while the disk works. Used from the window's thread only, but for the
// counts it reads.
class FileRemovalQueue
{
public:
    FileRemovalQueue() = default;
    FileRemovalQueue(const FileRemovalQueue &) = delete;
    FileRemovalQueue &operator=(const FileRemovalQueue &) = delete;
    ~FileRemovalQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    void add(QList<RemoveDeletedFiles> removals)
    {
        if (removals.isEmpty())
            return;
        {
            std::lock_guard lock(m_mutex);
            for (RemoveDeletedFiles &removal : removals)
                m_queue.push_back(std::move(removal));
        }
        m_queued += int(removals.size());
        while (m_threads.size() < size_t(DeletedFileRemovalThreads))
            m_threads.emplace_back([this] { run(); });
        m_changed.notify_all();
    }

    int queued() const { return m_queued; }
    int done() const { return m_done.load(); }
    int failed() const { return m_failed.load(); }

    // Returns once another removal is done (so that the bar moves with each), target are done,
    // or after at most ms.
    void waitFor(int target, int ms)
    {
        std::unique_lock lock(m_mutex);
        const int before = m_done.load();
        m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return m_done.load() != before || m_done.load() >= target; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            RemoveDeletedFiles removal = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            const bool removed = !removal || removal();
            lock.lock();
            if (!removed)
                ++m_failed;
            ++m_done;
            m_changed.notify_all();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RemoveDeletedFiles> m_queue;
    bool m_stop = false;
    int m_queued = 0;
    std::atomic_int m_done{0};
    std::atomic_int m_failed{0};
};

} // namespace

QString BulkDeletionMessage(const BulkDeletionOutcome &outcome)
{
    QStringList parts;
    if (outcome.deleted < outcome.listed)
        parts << QStringLiteral("共%1位患者，已删除%2位患者的信息，其余%3位患者的信息未能删除！")
                     .arg(outcome.listed)
                     .arg(outcome.deleted)
                     .arg(outcome.listed - outcome.deleted);
    if (outcome.filesLeft > 0)
        parts << QStringLiteral("有%1位已删除患者的图像或录像文件未能全部删除！").arg(outcome.filesLeft);
    if (parts.isEmpty())
        return QStringLiteral("患者信息删除成功！");
    return parts.join(QStringLiteral("\r\r"));
}

QList<DeletionItem> ReadDeletionList(sql::Database &db, const QString &sidList)
{
    QStringList ids;
    for (const QString &part : sidList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            ids << QString::number(id);
    }
    QList<DeletionItem> items;
    if (ids.isEmpty())
        return items;
    // Only integers reach the IN list.
    const sql::ResultSet rows = db.select(
        QStringLiteral("SELECT sID, jcbh, xm FROM PatientInfo WHERE sID IN (%1) ORDER BY jcbh")
            .arg(ids.join(QLatin1Char(','))));
    for (const QVariantList &row : rows.rows)
        items.append({row.at(0).toLongLong(), row.at(1).toString(), row.at(2).toString()});
    return items;
}

bool DeleteExamination(ExamRecords::Deletion &group, sql::Database &db, const DeletionItem &item,
                       QStringList *foldersLeftAlone, QStringList *asideFolders)
{
    if (!item.jcbh.isEmpty())
        return group.add(item.jcbh, foldersLeftAlone, asideFolders);
    try {
        return db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE sID = ?"), {item.sID}) == 1;
    } catch (const sql::SqlError &) {
        return false;
    }
}

bool DeleteExamination(ExamRecords &records, sql::Database &db, const DeletionItem &item,
                       QStringList *foldersLeftAlone)
{
    ExamRecords::Deletion one(records);
    return DeleteExamination(one, db, item, foldersLeftAlone) && one.commit();
}

TFrmDelMultiPatient::TFrmDelMultiPatient(int count, QList<DeletionItem> items,
                                         DeleteOneExam deleteOne, QWidget *parent,
                                         CommitDeletions commitDeletions)
    : QDialog(parent), m_count(count), m_items(std::move(items)), m_deleteOne(std::move(deleteOne)),
      m_commit(std::move(commitDeletions))
{
    setObjectName(QStringLiteral("FrmDelMultiPatient"));
    setWindowTitle(QStringLiteral("删除多位患者资料"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(416, 197);

    auto *layout = new QVBoxLayout(this);
    lbPage = new QLabel(QStringLiteral("删除多位患者资料"), this);
    QFont bold = font();
    bold.setBold(true);
    lbPage->setFont(bold);
    layout->addWidget(lbPage);
    pages = new QStackedWidget(this);
    layout->addWidget(pages, 1);

    auto *confirm = new QWidget(pages);
    auto *c = new QVBoxLayout(confirm);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(new QLabel(QStringLiteral("删除确认"), confirm));
    mmDelInfo = new QPlainTextEdit(confirm);
    mmDelInfo->setObjectName(QStringLiteral("mmDelInfo"));
    // Read-only rather than disabled, so the question stays legible.
    mmDelInfo->setReadOnly(true);
    mmDelInfo->setFocusPolicy(Qt::NoFocus);
    mmDelInfo->setPlainText(QStringLiteral("您选择了%1位患者的资料，您真的要将其全部删除吗？").arg(count));
    c->addWidget(mmDelInfo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    sbDel = new QPushButton(QStringLiteral("开始删除(&D)"), confirm);
    sbDel->setObjectName(QStringLiteral("sbDel"));
    sbExit = new QPushButton(QStringLiteral("取消退出(&X)"), confirm);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbDel->setAutoDefault(false);
    buttons->addWidget(sbDel);
    buttons->addWidget(sbExit);
    c->addLayout(buttons);
    pages->addWidget(confirm);

    auto *progress = new QWidget(pages);
    auto *p = new QVBoxLayout(progress);
    p->setContentsMargins(0, 0, 0, 0);
    lbProgress = new QLabel(progress);
    lbProgress->setObjectName(QStringLiteral("lbProgress"));
    lbCurPatient = new QLabel(QStringLiteral("正在删除的患者"), progress);
    lbCurPatient->setObjectName(QStringLiteral("lbCurPatient"));
    suiPGB1 = new QProgressBar(progress);
    suiPGB1->setObjectName(QStringLiteral("suiPGB1"));
    suiPGB1->setTextVisible(true);
    suiPGB1->setRange(0, qMax(count, 1));
    suiPGB1->setValue(0);
    p->addStretch();
    p->addWidget(lbProgress);
    p->addWidget(lbCurPatient);
    p->addWidget(suiPGB1);
    p->addStretch();
    pages->addWidget(progress);

    connect(sbDel, &QPushButton::clicked, this, &TFrmDelMultiPatient::sbDelClick);
    connect(sbExit, &QPushButton::clicked, this, &TFrmDelMultiPatient::reject);
}

void TFrmDelMultiPatient::sbDelClick()
{
    if (m_running)
        return;
    lbPage->setText(QStringLiteral("正在删除患者资料，请稍候 . . ."));
    pages->setCurrentIndex(1);
    sbDel->setEnabled(false);
    sbExit->setEnabled(false);
    if (m_items.isEmpty()) {
        done(Rejected);
        return;
    }
    m_running = true;
    emit deletionStarting();
    suiPGB1->setValue(0);
    // A group is committed after this long: the window answers many times a second (the disk
    // can hold up a commit or a folder's move by as much again), and a crash undoes no more than
    // this much work. It is committed sooner, though not before MinGroupMs, once a removal
    // thread has nothing left to remove: no file can go before its group is final, and a thread
    // without work leaves the disk's time unused (so the first group goes after MinGroupMs, and
    // the groups grow while the disk keeps up). Within a group the progress is painted at a
    // screen's pace, not once per examination.
    constexpr int GroupMs = 50;
    constexpr int MinGroupMs = 20;
    constexpr int PaintMs = 40;
    const QList<QWidget *> progress{lbProgress, lbCurPatient, suiPGB1};
    QElapsedTimer group, painted;
    group.start();
    painted.start();
    int pending = 0;    // deleted since the last commit
    int groupStart = 0; // index of the group's first examination
    FileRemovalQueue files;
    // With commits the bar counts the examinations whose files are gone as well; without, each
    // deletion is whole by itself.
    const auto showFinished = [&](int deletedNow) {
        suiPGB1->setValue(qMin(m_commit ? files.done() : deletedNow, suiPGB1->maximum()));
    };
    const auto showItem = [&](int index) {
        const DeletionItem &item = m_items.at(index);
        lbProgress->setText(QStringLiteral("正在删除第%1位患者的资料，共%2位患者 . . .")
                                .arg(index + 1)
                                .arg(m_count));
        lbCurPatient->setText(item.jcbh + QStringLiteral("，") + item.xm);
    };
    // Waits, painting and answering, until the files of the first target committed examinations
    // are gone. Meanwhile the labels name the examination whose files are being removed: the
    // committed ones are the list's first, in its order.
    const auto waitForFiles = [&](int target) {
        while (files.done() < target) {
            showItem(qMin(files.done(), target - 1));
            QApplication::processEvents();
            files.waitFor(target, PaintMs / 2);
            showFinished(0);
        }
        showFinished(0);
    };
    // Makes the group final; false (with the group left whole) when it could not be. Its files
    // go to the removal thread; the group before must be gone first, so that the bar and the
    // disk stay within a group of the deletions.
    const auto commit = [&] {
        if (!m_commit || pending == 0) {
            m_deleted += pending;
            pending = 0;
            return true;
        }
        QList<RemoveDeletedFiles> removals;
        if (!m_commit(&removals))
            return false;
        m_deleted += pending;
        pending = 0;
        const int before = files.queued();
        files.add(std::move(removals));
        waitForFiles(before);
        return true;
    };
    const auto finish = [&] {
        waitForFiles(files.queued());
        m_filesLeft = files.failed();
    };
    const auto fail = [&](const DeletionItem &item) {
        finish();
        m_running = false;
        ShowError(QStringLiteral("删除患者：") + item.jcbh + QStringLiteral("，") + item.xm
                  + QStringLiteral(" 的资料失败！"));
        done(m_deleted > 0 ? Accepted : Rejected);
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const DeletionItem &item = m_items.at(i);
        const int number = i + 1;
        showItem(i);
        if (!m_commit || painted.elapsed() >= PaintMs) {
            // Within a group no other work may reach the database: the window is painted, not
            // given its events.
            showFinished(m_deleted);
            for (QWidget *w : progress)
                w->repaint();
            painted.restart();
        }
        if (!m_deleteOne(item)) {
            // Those before it are deleted completely; this one is left whole.
            if (!commit()) {
                fail(m_items.at(groupStart));
                return;
            }
            fail(item);
            return;
        }
        ++pending;
        showFinished(number);
        const bool removalRunsDry = files.queued() - files.done() < DeletedFileRemovalThreads;
        if (m_commit && group.elapsed() < (removalRunsDry ? MinGroupMs : GroupMs)
            && number < m_items.size())
            continue;
        if (!commit()) {
            fail(m_items.at(groupStart));
            return;
        }
        QApplication::processEvents();
        group.restart();
        groupStart = i + 1;
    }
    finish();
    m_running = false;
    done(Accepted);
}

void TFrmDelMultiPatient::reject()
{
    if (m_running)
        return;
    QDialog::reject();
}

void TFrmDelMultiPatient::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int DeletePatients(sql::Database &db, const QString &sidList, int count,
                   const DeleteOneExam &deleteOne, QWidget *parent,
                   const CommitDeletions &commitDeletions, BulkDeletionOutcome *outcome,
                   const std::function<void()> &confirmed)
{
    if (sidList.trimmed().isEmpty() || count <= 0)
        return 0;
    QList<DeletionItem> items;
    try {
        items = ReadDeletionList(db, sidList);
    } catch (const sql::SqlError &) {
        // The window still asks; with nothing found, starting closes it with Cancel.
    }
    TFrmDelMultiPatient window(count, items, deleteOne, parent, commitDeletions);
    if (confirmed)
        QObject::connect(&window, &TFrmDelMultiPatient::deletionStarting, &window, confirmed);
    const int result = window.exec() == QDialog::Accepted ? 1 : 2;
    if (outcome)
        *outcome = {int(items.size()), window.deletedCount(), window.filesLeftCount()};
    return result;
}

int DeletePatients(ExamRecords &records, sql::Database &db, const QString &sidList, int count,
                   QWidget *parent, QStringList *foldersLeftAlone, BulkDeletionOutcome *outcome,
                   const std::function<void()> &confirmed)
{
    std::optional<ExamRecords::Deletion> group;
    QList<QStringList> asideFolders; // of each examination deleted in the group, in order
    return DeletePatients(
        db, sidList, count,
        [&](const DeletionItem &item) {
            if (!group)
                group.emplace(records);
            QStringList aside;
            if (!DeleteExamination(*group, db, item, foldersLeftAlone, &aside))
                return false;
            asideFolders << aside;
            return true;
        },
        parent,
        [&](QList<RemoveDeletedFiles> *removals) {
            const bool committed =
                !group || group->commit(ExamRecords::Deletion::FolderRemoval::ByCaller);
            group.reset();
            if (committed)
                for (const QStringList &aside : std::as_const(asideFolders))
                    *removals << [aside] { return ExamRecords::RemoveAsideFolders(aside); };
            asideFolders.clear();
            return committed;
        },
        outcome, confirmed);
}
