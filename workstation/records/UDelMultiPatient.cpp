#include "workstation/records/UDelMultiPatient.h"

#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "workstation/records/ExamRecords.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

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

bool DeleteExamination(ExamRecords &records, sql::Database &db, const DeletionItem &item,
                       QStringList *foldersLeftAlone)
{
    if (!item.jcbh.isEmpty()) {
        QStringList leftAlone;
        const bool deleted = records.DeleteExamRecord(item.jcbh, &leftAlone);
        if (foldersLeftAlone)
            for (const QString &folder : std::as_const(leftAlone))
                if (!foldersLeftAlone->contains(folder))
                    *foldersLeftAlone << folder;
        return deleted;
    }
    try {
        return db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE sID = ?"), {item.sID}) == 1;
    } catch (const sql::SqlError &) {
        return false;
    }
}

TFrmDelMultiPatient::TFrmDelMultiPatient(int count, QList<DeletionItem> items,
                                         DeleteOneExam deleteOne, QWidget *parent)
    : QDialog(parent), m_count(count), m_items(std::move(items)), m_deleteOne(std::move(deleteOne))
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
    int number = 0;
    for (const DeletionItem &item : std::as_const(m_items)) {
        ++number;
        lbProgress->setText(QStringLiteral("正在删除第%1位患者的资料，共%2位患者 . . .")
                                .arg(number)
                                .arg(m_count));
        lbCurPatient->setText(item.jcbh + QStringLiteral("，") + item.xm);
        lbCurPatient->repaint();
        if (!m_deleteOne(item)) {
            m_running = false;
            ShowError(QStringLiteral("删除患者：") + item.jcbh + QStringLiteral("，") + item.xm
                      + QStringLiteral(" 的资料失败！"));
            done(m_deleted > 0 ? Accepted : Rejected);
            return;
        }
        ++m_deleted;
        suiPGB1->setValue(qMin(number, suiPGB1->maximum()));
        QApplication::processEvents();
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
                   const DeleteOneExam &deleteOne, QWidget *parent)
{
    if (sidList.trimmed().isEmpty() || count <= 0)
        return 0;
    QList<DeletionItem> items;
    try {
        items = ReadDeletionList(db, sidList);
    } catch (const sql::SqlError &) {
        // The window still asks; with nothing found, starting closes it with Cancel.
    }
    TFrmDelMultiPatient window(count, items, deleteOne, parent);
    return window.exec() == QDialog::Accepted ? 1 : 2;
}
