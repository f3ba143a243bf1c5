/*
 * Builds the search screen with its deletion captions and hooks, and ties a bulk deletion from it
 * to the records and to the main window's commands. Before deleting, deletePatients notes whether
 * the open examination is among the listed rows. That lets it warn the main window only once the
 * deletion is confirmed, and tell it afterwards when the open examination is gone. open shows the
 * screen modally and, when it is accepted, opens the chosen number through the controller.
 */
#include "workstation/records/PatientSearch.h"

#include "common/ExamPaths.h"
#include "common/Helpers.h"
#include "common/UQryPatientInfo.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"
#include "workstation/records/UDelMultiPatient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

PatientSearch::PatientSearch(sql::Database &db, ExamRecords &records,
                             ExamRecordController &commands, QWidget *window)
    : m_db(db), m_records(records), m_commands(commands)
{
    SearchScreenOptions options;
    // m_favorIME is read at call time, so setFavorIME may come after construction; an empty string
    // is given while none is set.
    options.favorIME = [this] { return m_favorIME ? m_favorIME() : QString(); };
    options.examText.title = QStringLiteral("Tessaly");
    options.selection.selectedCaption = QStringLiteral("删除所选(&T)");
    options.selection.allCaption = QStringLiteral("删除全部(&R)");
    options.selection.selectedName = QStringLiteral("sbDel");
    options.selection.allName = QStringLiteral("sbDelAll");
    options.selection.noResultText = QStringLiteral("没有检索结果，此时无法执行删除操作！");
    options.selection.reloadWhenDone = true;
    // The message is built from m_lastDeletion, which deletePatients fills during the run just
    // before it.
    options.selection.doneMessage = [this] { return BulkDeletionMessage(m_lastDeletion); };
    options.selection.run = [this](const QString &sidList, int count) {
        return deletePatients(sidList, count);
    };
    m_screen = std::make_unique<TFrmQryPatientInfo>(db, std::move(options), window);
}

PatientSearch::~PatientSearch() = default;

void PatientSearch::setFavorIME(std::function<QString()> favorIME)
{
    m_favorIME = std::move(favorIME);
}

int PatientSearch::deletePatients(const QString &sidList, int count)
{
    // The open row's sID is read before deleting, since a deletion that takes the open examination
    // closes it and empties it.
    const QString openBefore = m_records.currentExamNo();
    const qint64 openRow = openBefore.isEmpty() ? 0 : m_records.currentRecord().sID;
    // sidList holds comma-separated sIDs; whole items are compared, so with "12,40,7" an open row
    // 40 is listed but an open row 4 is not.
    const bool openListed = openRow > 0 && sidList.split(QLatin1Char(',')).contains(QString::number(openRow));
    QStringList leftAlone;
    // Cleared so that the done message describes only this deletion.
    m_lastDeletion = {};
    // What is being written into the open examination's folders (a recording) ends only once
    // the deletion is confirmed: a cancelled one leaves it running.
    const int result = DeletePatients(m_records, m_db, sidList, count, m_screen.get(), &leftAlone,
                                      &m_lastDeletion, [this, openListed] {
                                          // The main window is warned only when its open
                                          // examination is among the rows being deleted.
                                          if (openListed)
                                              m_commands.currentExamDeleting();
                                      });
    if (!leftAlone.isEmpty())
        ShowInfo(FoldersOutsideRootMessage(leftAlone));
    // The main window must not go on showing an examination that no longer exists.
    if (!openBefore.isEmpty() && m_records.currentExamNo().isEmpty())
        m_commands.currentExamDeleted();
    return result;
}

void PatientSearch::open()
{
    // Deletion is offered only when m_mayDelete is set and returns true.
    m_screen->setSelectionAllowed(m_mayDelete && m_mayDelete());
    // Falls back to the primary screen while the dialog has no screen of its own yet.
    QScreen *screen = m_screen->screen() ? m_screen->screen() : QGuiApplication::primaryScreen();
    // On a small screen the search fills it; the state then stays for later openings.
    if (screen && screen->availableGeometry().width() <= 1024)
        m_screen->setWindowState(m_screen->windowState() | Qt::WindowMaximized);
    if (m_screen->exec() != QDialog::Accepted)
        return;
    const QString number = m_screen->currentExamNumber();
    // An accepted search with no current row opens nothing.
    if (!number.isEmpty())
        m_commands.OpenPatient(number);
}
