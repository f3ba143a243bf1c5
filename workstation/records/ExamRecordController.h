#pragma once

#include <QObject>
#include <QString>

class ExamFormView;
class ExamRecords;

namespace ui {
class MessageService;
}

// The settings the examination commands follow, read when the main window is created.
struct ExamCommandSettings
{
    int djStyle = 0;                    // DJStyle: 0 registration on the main window, 1 in the list
    bool confirmAddNewPatient = false;  // ConfirmAddNewPatient = "1"
    bool useDictDefaultValue = false;   // UseDictDefaultValue = 1
};

// The decisions of the examination commands of the main window (register, save, delete, step to
// the next or previous examination, open one by number) without a window: it asks and tells
// through the message service, keeps the records and the form in step and owns the
// unsaved-changes mark, which the window shows as the enabled state of its save button. The
// window forwards its buttons and keys here and follows the signals.
class ExamRecordController : public QObject
{
    Q_OBJECT
public:
    ExamRecordController(ui::MessageService &messages, ExamRecords &records, ExamFormView &view,
                         QObject *parent = nullptr);

    void setSettings(const ExamCommandSettings &settings) { m_settings = settings; }
    const ExamCommandSettings &settings() const { return m_settings; }
    void setUserName(const QString &userName) { m_userName = userName; }
    // Whether the logged-in user may save; without the right no command asks to save first.
    void setCanSave(bool canSave) { m_canSave = canSave; }

    // The unsaved-changes mark.
    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    // "1" once the window exists, "0" only while the automatic registration at start runs.
    QString askOnRegister() const { return m_askOnRegister; }
    void setAskOnRegister(const QString &value) { m_askOnRegister = value; }

    // The question to save first, before a command replaces or closes the open examination. True
    // when the command may go on: no unsaved changes, no save right, "No", or "Yes" with a
    // successful save. Cancel and a failed save stop it, so typed changes are never lost.
    // question: the text to ask (leaving the program asks its own).
    bool confirmLeaveExam(const QString &question = {});

    // "患者登记": registers a new examination (or, with registration style 1, asks for the
    // registered-patient list).
    void registerExam();
    // "保存患者": saves the open examination; true when saved.
    bool saveExam();
    // "删除患者": deletes the open examination after the question, then opens the start-up one.
    void deleteExam();
    // Another command (the bulk deletion) is about to delete the open examination: what is
    // being written into its folders is finished first, as before "删除患者".
    void currentExamDeleting() { emit examDeleting(); }
    // The open examination was deleted by another command (the bulk deletion): the window
    // empties and opens the start-up examination, as after "删除患者".
    void currentExamDeleted();
    // F9 / F8 and the two step buttons.
    void stepNext();
    void stepPrev();
    // Opens the examination of that number after the question to save first (the registered
    // list, search, export selection and booking call this). True when it was opened.
    // askToSave false: the command has asked already, and nothing could change since (the
    // registered list, which the registration command opens after its own question).
    bool OpenPatient(const QString &examNumber, bool askToSave = true);
    // The examination to show when the window first appears: the highest number dated today or
    // earlier; with none, a registration without questions.
    void showStartupExam();
    // After the database was replaced under the window: opens the examination that was open, or
    // the nearest one, or leaves the window empty when there is none. Says nothing: the
    // examination having gone is no failure of the user's.
    void reopenNearest(const QString &examNumber);
    // The open examination's folders came back in place under the window (a deletion cut short
    // at the last run was undone): the strip and the video list list them again; the form and
    // its changes stay as they are.
    void relistFolders();

public slots:
    // A field or report editor was changed by the user.
    void markChanged();

signals:
    void modifiedChanged(bool modified);
    // An examination became the open one (registered or loaded). The thumbnail strip and the
    // video list empty themselves and list the two folders.
    void examOpened(const QString &examNumber, const QString &picDir, const QString &videoDir);
    // The open examination is about to be deleted (its folders go with it): a recording into
    // them ends now, with a whole file.
    void examDeleting();
    // The open examination was deleted.
    void examClosed();
    // Registration style 1: the window opens the registered-patient list.
    void registeredListRequested();

private:
    void loadCurrent();
    void showDatabaseError(const QString &whatFailed, const std::exception &e);

    ui::MessageService &m_messages;
    ExamRecords &m_records;
    ExamFormView &m_view;
    ExamCommandSettings m_settings;
    QString m_userName;
    QString m_askOnRegister = QStringLiteral("1");
    bool m_canSave = true;
    bool m_modified = false;
};

// The texts the commands show.
namespace ExamMessages {
QString confirmCaption();
QString saveFirstQuestion();
QString confirmNewPatient();
QString noNewNumber();
QString insertFailed();
QString badAge();
QString saved();
QString saveFailed();
QString databaseNotOpen();
QString noCurrentPatient();
QString nothingToDelete();
QString deleteQuestion(const QString &examNumber, const QString &name);
QString deleteFailed();
QString noLaterPatient();
QString noEarlierPatient();
QString openFailed(const QString &examNumber);
} // namespace ExamMessages
