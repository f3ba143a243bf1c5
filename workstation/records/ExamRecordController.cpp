/*
 * Carries out the main window's examination commands against the records, the form view and the
 * message service, and owns the unsaved-changes mark. A command that replaces the open examination
 * first passes confirmLeaveExam. It then asks the records to move, and loadCurrent copies the new
 * current record into the form, clears the mark and emits examOpened. Each command catches
 * database exceptions and shows them as one error message. showStartupExam falls back to a
 * registration with askOnRegister set to "0" when no examination is found.
 */
#include "workstation/records/ExamRecordController.h"

#include "common/ExamPaths.h"
#include "common/Helpers.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "workstation/records/ExamFormView.h"
#include "workstation/records/ExamRecords.h"

namespace {

const QString InfoCaption = QStringLiteral("提示信息");
const QString ErrorCaption = QStringLiteral("错误提示");

} // namespace

namespace ExamMessages {
QString confirmCaption() { return QStringLiteral("请您确认"); }
QString saveFirstQuestion()
{
    // The two \r put a blank line between the question and the meaning of the three answers.
    return QStringLiteral("当前患者的资料还未保存，您要保存吗？\r\r是 - 保存；否 - 不保存；取消 -取消操作");
}
QString confirmNewPatient()
{
    return QStringLiteral("您真的确定要增加新患者吗？\r\r此提示信息为防止您误操作而增加垃圾数据！");
}
QString noNewNumber() { return QStringLiteral("错误，获取新的检查编号失败，无法新增患者。"); }
QString insertFailed() { return QStringLiteral("错误，保存新患者信息失败！"); }
QString badAge() { return QStringLiteral("请输入正确的年龄！"); }
QString saved() { return QStringLiteral("患者信息保存成功！"); }
QString saveFailed() { return QStringLiteral("保存患者信息失败！"); }
QString databaseNotOpen() { return QStringLiteral("错误，患者数据库未打开！"); }
QString noCurrentPatient() { return QStringLiteral("错误，当前患者为空！"); }
QString nothingToDelete() { return QStringLiteral("无当前患者，此时无法执行删除操作！"); }
QString deleteQuestion(const QString &examNumber, const QString &name)
{
    return QStringLiteral("您真的要删除当前患者吗？请注意，此操作不可恢复！\r\r检查编号：") + examNumber
           + QStringLiteral("\r\r") + QStringLiteral("患者姓名：") + name;
}
QString deleteFailed() { return QStringLiteral("删除患者信息失败！"); }
QString noLaterPatient()
{
    return QStringLiteral("很抱歉，后面已经没有患者资料！\r\r（这已经是最后一位患者的资料）");
}
QString noEarlierPatient()
{
    return QStringLiteral("很抱歉，前面已经没有患者资料！\r\r（这已经是第一位患者的资料）");
}
QString openFailed(const QString &examNumber)
{
    return QStringLiteral("打开检查编号为： ") + examNumber + QStringLiteral(" 的患者失败！");
}
} // namespace ExamMessages

using namespace ExamMessages;

ExamRecordController::ExamRecordController(ui::MessageService &messages, ExamRecords &records,
                                           ExamFormView &view, QObject *parent)
    : QObject(parent), m_messages(messages), m_records(records), m_view(view)
{
}

void ExamRecordController::setModified(bool modified)
{
    // The signal fires only on a real change, so the save button is not toggled again for repeats.
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void ExamRecordController::markChanged()
{
    // While no examination is open (empty number), an edit never sets the mark.
    setModified(!m_records.currentExamNo().isEmpty());
}

void ExamRecordController::showDatabaseError(const QString &whatFailed, const std::exception &e)
{
    m_messages.showError(ErrorCaption, sql::FailureText(whatFailed, e));
}

bool ExamRecordController::confirmLeaveExam(const QString &question)
{
    // With nothing unsaved, or no right to save, the command goes on without asking.
    if (!m_modified || !m_canSave)
        return true;
    const int answer = m_messages.askYesNoCancel(confirmCaption(),
                                                 question.isEmpty() ? saveFirstQuestion() : question);
    if (answer == ui::Cancel)
        return false;
    // The command continues only if the save succeeds; a refused age or a database failure stops
    // it, and the typed changes stay in the form.
    if (answer == ui::Yes)
        return saveExam();
    return true;
}

void ExamRecordController::loadCurrent()
{
    // The form and the folder signal follow whatever row the records hold as current after the
    // move.
    const ExamRecord record = m_records.currentRecord();
    m_view.showExam(record);
    setModified(false);
    emit examOpened(record.jcbh, record.picDir, record.videoDir);
}

void ExamRecordController::relistFolders()
{
    // Nothing is emitted while no examination is open.
    if (!m_records.currentExamNo().isEmpty())
        emit examOpened(m_records.currentExamNo(), m_records.currentPicDir(), m_records.currentVideoDir());
}

void ExamRecordController::registerExam()
{
    try {
        // With "0" (the start-up registration) the save question is skipped; otherwise Cancel or a
        // failed save ends the registration here.
        if (m_askOnRegister == QLatin1String("1") && !confirmLeaveExam())
            return;
        // The automatic registration at start asks nothing; every later one asks again, also in
        // the list style, so that changes are never left without the question.
        const bool ask = m_askOnRegister == QLatin1String("1");
        // Set before the style check, so a style-1 early return still leaves later registrations
        // asking. Example: at start-up the value is "0", so ask is false and the value becomes
        // "1"; the next click sees "1" and asks.
        m_askOnRegister = QStringLiteral("1");
        if (m_settings.djStyle == 1) {
            emit registeredListRequested();
            return;
        }
        // The new-patient question needs both the setting and ask; any answer but Yes aborts
        // before a number is taken.
        if (m_settings.confirmAddNewPatient && ask
            && m_messages.askYesNoCancel(confirmCaption(), confirmNewPatient()) != ui::Yes)
            return;

        QString number;
        // RegisterNewExam fills number; on Registered the records already hold the new row as
        // current.
        switch (m_records.RegisterNewExam(&number)) {
        case ExamRecords::RegisterResult::NoNumber:
            m_messages.showInfo(InfoCaption, noNewNumber());
            return;
        case ExamRecords::RegisterResult::InsertFailed:
            m_messages.showInfo(InfoCaption, insertFailed());
            return;
        case ExamRecords::RegisterResult::Registered:
            break;
        }
        m_view.clearForNewExam(number);
        // Defaults filled in are a change worth saving; an empty form is not.
        setModified(m_settings.useDictDefaultValue);
        emit examOpened(number, m_records.currentPicDir(), m_records.currentVideoDir());
    } catch (const std::exception &e) {
        showDatabaseError(QStringLiteral("错误，登记新患者失败！"), e);
    }
}

bool ExamRecordController::saveExam()
{
    try {
        // Age is checked here only for style 0, the only style whose patient fields SavePatient
        // writes; the trimmed text is what entryFields then returns.
        if (m_settings.djStyle == 0 && !IsIntegerText(m_view.trimAgeText())) {
            m_messages.showError(ErrorCaption, badAge());
            m_view.rejectAge();
            return false;
        }
        const ExamRecords::SaveResult result =
            m_records.SavePatient(m_records.currentExamNo(), m_view.entryFields(),
                                  m_view.reportTexts(), m_settings.djStyle, m_userName);
        // NotOpen and NoRow show their reason and then fall through to the general failure
        // message; NoNumber shows only the general one.
        switch (result) {
        case ExamRecords::SaveResult::Saved:
            m_messages.showInfo(InfoCaption, saved());
            setModified(false);
            return true;
        case ExamRecords::SaveResult::BadAge:
            m_messages.showError(ErrorCaption, badAge());
            m_view.rejectAge();
            return false;
        case ExamRecords::SaveResult::NotOpen:
            m_messages.showInfo(InfoCaption, databaseNotOpen());
            break;
        case ExamRecords::SaveResult::NoRow:
            m_messages.showInfo(InfoCaption, noCurrentPatient());
            break;
        case ExamRecords::SaveResult::NoNumber:
            break;
        }
        m_messages.showError(ErrorCaption, saveFailed());
    } catch (const std::exception &e) {
        showDatabaseError(saveFailed(), e);
    }
    // Reached after every unsaved case and after a caught exception.
    return false;
}

void ExamRecordController::deleteExam()
{
    try {
        const QString number = m_records.currentExamNo();
        if (number.isEmpty()) {
            m_messages.showInfo(InfoCaption, nothingToDelete());
            return;
        }
        // The name comes from the form, so it can be an unsaved edit rather than the stored one.
        if (m_messages.askYesNoCancel(confirmCaption(),
                                      deleteQuestion(number, m_view.entryFields().xm))
            != ui::Yes)
            return;
        // Emitted before the deletion, so a recording into the folders ends while they still
        // exist.
        emit examDeleting();
        QStringList leftAlone;
        if (!m_records.DeleteExamRecord(number, &leftAlone)) {
            m_messages.showInfo(InfoCaption, deleteFailed());
            return;
        }
        // Folders that the records left in place are reported but do not make the deletion a
        // failure.
        if (!leftAlone.isEmpty())
            m_messages.showInfo(InfoCaption, FoldersOutsideRootMessage(leftAlone));
        currentExamDeleted();
    } catch (const std::exception &e) {
        showDatabaseError(deleteFailed(), e);
    }
}

void ExamRecordController::currentExamDeleted()
{
    setModified(false);
    emit examClosed();
    showStartupExam();
}

void ExamRecordController::stepNext()
{
    try {
        if (!confirmLeaveExam())
            return;
        const QString number = m_records.currentExamNo();
        // With no examination open, the start-up examination is shown (or registered) instead of
        // stepping.
        if (number.isEmpty()) {
            showStartupExam();
            return;
        }
        if (m_records.ShowNextPatient(number))
            loadCurrent();
        else
            m_messages.showInfo(InfoCaption, noLaterPatient());
        // The mark is cleared in both outcomes, since the save question has already been answered.
        setModified(false);
    } catch (const std::exception &e) {
        showDatabaseError(QStringLiteral("打开患者资料失败！"), e);
    }
}

void ExamRecordController::stepPrev()
{
    try {
        if (!confirmLeaveExam())
            return;
        // An empty current number makes ShowPrevPatient open the lowest-numbered examination.
        if (m_records.ShowPrevPatient(m_records.currentExamNo()))
            loadCurrent();
        else
            m_messages.showInfo(InfoCaption, noEarlierPatient());
        setModified(false);
    } catch (const std::exception &e) {
        showDatabaseError(QStringLiteral("打开患者资料失败！"), e);
    }
}

bool ExamRecordController::OpenPatient(const QString &examNumber, bool askToSave)
{
    // An empty number opens nothing and asks nothing.
    if (examNumber.isEmpty())
        return false;
    try {
        if (askToSave && !confirmLeaveExam())
            return false;
        const bool found = m_records.OpenPatient(examNumber);
        if (found)
            loadCurrent();
        else
            m_messages.showInfo(InfoCaption, openFailed(examNumber));
        setModified(false);
        return found;
    } catch (const std::exception &e) {
        showDatabaseError(openFailed(examNumber), e);
        return false;
    }
}

void ExamRecordController::reopenNearest(const QString &examNumber)
{
    try {
        if (m_records.OpenNearestPatient(examNumber)) {
            loadCurrent();
            return;
        }
        // No examination is left: the form is filled from an empty record, and examClosed tells
        // the window that none is open.
        m_view.showExam(ExamRecord{});
        setModified(false);
        emit examClosed();
    } catch (const std::exception &e) {
        showDatabaseError(QStringLiteral("打开患者资料失败！"), e);
    }
}

void ExamRecordController::showStartupExam()
{
    try {
        if (m_records.ShowStartupPatient()) {
            loadCurrent();
            return;
        }
    } catch (const std::exception &e) {
        showDatabaseError(QStringLiteral("打开患者资料失败！"), e);
        // A database failure returns here and does not go on to a registration.
        return;
    }
    // "0" makes registerExam skip both of its questions, and registerExam sets it back to "1"
    // itself.
    m_askOnRegister = QStringLiteral("0");
    registerExam();
}
