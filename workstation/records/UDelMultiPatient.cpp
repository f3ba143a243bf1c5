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

#include <optional>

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
                       QStringList *foldersLeftAlone)
{
    if (!item.jcbh.isEmpty())
        return group.add(item.jcbh, foldersLeftAlone);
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
    suiPGB1->setValue(0);
    // A group is committed after this long: the window answers a few times a second, and a
    // crash undoes no more than this much work. Within a group the progress is painted at a
    // screen's pace, not once per examination.
    constexpr int GroupMs = 250;
    constexpr int PaintMs = 40;
    const QList<QWidget *> progress{lbProgress, lbCurPatient, suiPGB1};
    QElapsedTimer group, painted;
    group.start();
    painted.start();
    int pending = 0;    // deleted since the last commit
    int groupStart = 0; // index of the group's first examination
    // Makes the group final; false (with the group left whole) when it could not be.
    const auto commit = [&] {
        if (m_commit && pending > 0 && !m_commit())
            return false;
        m_deleted += pending;
        pending = 0;
        return true;
    };
    const auto fail = [&](const DeletionItem &item) {
        m_running = false;
        ShowError(QStringLiteral("删除患者：") + item.jcbh + QStringLiteral("，") + item.xm
                  + QStringLiteral(" 的资料失败！"));
        done(m_deleted > 0 ? Accepted : Rejected);
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const DeletionItem &item = m_items.at(i);
        const int number = i + 1;
        lbProgress->setText(QStringLiteral("正在删除第%1位患者的资料，共%2位患者 . . .")
                                .arg(number)
                                .arg(m_count));
        lbCurPatient->setText(item.jcbh + QStringLiteral("，") + item.xm);
        if (!m_commit || painted.elapsed() >= PaintMs) {
            // Within a group no other work may reach the database: the window is painted, not
            // given its events.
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
        suiPGB1->setValue(qMin(number, suiPGB1->maximum()));
        if (m_commit && group.elapsed() < GroupMs && number < m_items.size())
            continue;
        if (!commit()) {
            fail(m_items.at(groupStart));
            return;
        }
        QApplication::processEvents();
        group.restart();
        groupStart = i + 1;
    }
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
                   const CommitDeletions &commitDeletions)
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
    return window.exec() == QDialog::Accepted ? 1 : 2;
}

int DeletePatients(ExamRecords &records, sql::Database &db, const QString &sidList, int count,
                   QWidget *parent, QStringList *foldersLeftAlone)
{
    std::optional<ExamRecords::Deletion> group;
    return DeletePatients(
        db, sidList, count,
        [&](const DeletionItem &item) {
            if (!group)
                group.emplace(records);
            return DeleteExamination(*group, db, item, foldersLeftAlone);
        },
        parent,
        [&group] {
            const bool committed = !group || group->commit();
            group.reset();
            return committed;
        });
}
