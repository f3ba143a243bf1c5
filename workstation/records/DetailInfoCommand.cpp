/*
 * Shows the patient-details dialog for the open examination. The stored PatientInfo row is read
 * and overlaid with the entry panel's current fields, then shown through the replaceable runner.
 * On OK the row is written, read back into the panel, and only then is the controller marked
 * changed. Read and write failures share one error message.
 */
#include "workstation/records/DetailInfoCommand.h"

#include "common/Helpers.h"
#include "common/UPatientInfo.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/ExamRecords.h"

namespace DetailInfoTexts {
QString caption() { return QStringLiteral("请您修改患者资料"); }
QString writeFailed() { return QStringLiteral("修改患者登记信息失败！"); }
} // namespace DetailInfoTexts

namespace {

// The columns the main window's entry fields share with the dialog.
void putEntryFields(QVariantMap &row, const ExamEntryFields &f)
{
    // Every panel field replaces the stored column, even an empty one; only an invalid date leaves
    // the stored jcsj as it was.
    row[QStringLiteral("zb")] = f.zb;
    row[QStringLiteral("zyh")] = f.zyh;
    row[QStringLiteral("xm")] = f.xm;
    row[QStringLiteral("xb")] = f.xb;
    row[QStringLiteral("nl")] = f.nl;
    row[QStringLiteral("nldw")] = f.nldw;
    row[QStringLiteral("fb")] = f.fb;
    row[QStringLiteral("jcys")] = f.jcys;
    row[QStringLiteral("sqks")] = f.sqks;
    row[QStringLiteral("sqys")] = f.sqys;
    row[QStringLiteral("jcxm")] = f.jcxm;
    row[QStringLiteral("lczd")] = f.lczd;
    row[QStringLiteral("cwh")] = f.cwh;
    if (f.jcsj.isValid())
        row[QStringLiteral("jcsj")] = f.jcsj.toString(QStringLiteral("yyyy-MM-dd"));
}

// Null columns become empty strings. jcsj keeps its first ten characters, so a stored date
// followed by a time still parses; an unparsable one gives an invalid date.
ExamEntryFields entryFields(const QVariantMap &row)
{
    const auto text = [&row](const char *column) {
        const QVariant v = row.value(QString::fromLatin1(column));
        return v.isNull() ? QString() : v.toString();
    };
    ExamEntryFields f;
    f.zb = text("zb");
    f.zyh = text("zyh");
    f.xm = text("xm");
    f.xb = text("xb");
    f.nl = text("nl");
    f.nldw = text("nldw");
    f.fb = text("fb");
    f.jcys = text("jcys");
    f.sqks = text("sqks");
    f.sqys = text("sqys");
    f.jcxm = text("jcxm");
    f.lczd = text("lczd");
    f.cwh = text("cwh");
    f.jcsj = QDate::fromString(text("jcsj").left(10), QStringLiteral("yyyy-MM-dd"));
    return f;
}

} // namespace

DetailInfoCommand::DetailInfoCommand(sql::Database &db, ExamRecords &records, TEntryPanel &panel,
                                     ExamRecordController &controller, QWidget *dialogParent)
    : QObject(dialogParent), m_db(db), m_records(records), m_panel(panel),
      m_controller(controller), m_dialogParent(dialogParent),
      m_run([](TFrmPatientInfo &dialog) { return dialog.exec(); })
{
}

bool DetailInfoCommand::run()
{
    const QString number = m_records.currentExamNo();
    if (number.isEmpty())
        return false;
    QVariantMap row;
    try {
        row = ReadPatientInfoRow(m_db, number);
    } catch (const std::exception &) {
        // A failed read shows the write-failed message as well, and the caller only sees false.
        ShowError(DetailInfoTexts::writeFailed());
        return false;
    }
    // An empty map means the examination has no stored row, so there is nothing to fill the dialog
    // from.
    if (row.isEmpty())
        return false;
    putEntryFields(row, m_panel.fields());

    TFrmPatientInfo dialog(m_dialogParent);
    dialog.loadPickLists(m_db);
    // The dialog shows what the main window holds unsaved, but saving waits for a change made in
    // the dialog: those values stay the main window's to save.
    dialog.fillFrom(row);
    dialog.setWindowTitle(DetailInfoTexts::caption());
    if (m_run(dialog) != QDialog::Accepted)
        return false;

    try {
        // A write that reports no row becomes an exception, so it reaches the same catch as a
        // database error.
        if (!WritePatientInfoRow(m_db, number, dialog.values()))
            throw std::runtime_error("no row");
        // Reading the row back puts the stored values on screen, not the dialog's.
        m_panel.loadFields(number, entryFields(ReadPatientInfoRow(m_db, number)));
    } catch (const std::exception &) {
        ShowError(DetailInfoTexts::writeFailed());
        return false;
    }
    m_controller.markChanged();
    return true;
}
