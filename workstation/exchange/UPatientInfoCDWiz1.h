#pragma once

#include "workstation/exchange/CdExport.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace sql {
class Database;
}

// The CD export wizard: step 1 counts the size, step 2 takes the target folder and the options,
// step 3 writes the folder. It cannot go back; Cancel on steps 1 and 2 ends it.
class TFrmPatientInfoCDWiz1 final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPatientInfoCDWiz1(QWidget *parent = nullptr);
    ~TFrmPatientInfoCDWiz1() override;

    // One run: the list and count the caller gave, the rows of the list (none when they could
    // not be read), where the folder's parts come from.
    QList<qint64> FSIDList;
    int FExamCount = 0;
    qint64 FTotalSize = 0;
    QList<CdExportExam> exams;
    CdExportSources sources;
    CdExportOutcome outcome;

    // Seams a test replaces: the folder chooser (empty when cancelled) and the clock.
    std::function<QString(const QString &caption, const QString &start)> askFolder;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QTabWidget *pgcSteps;
    // Step 1
    QLabel *lbProgress, *lbCurPatient, *lbSize;
    QProgressBar *suiPGB1;
    QPushButton *sbCalc, *sbExit, *sbNext;
    // Step 2
    QLineEdit *EdtLocation;
    QPushButton *sbBrowse;
    QCheckBox *cbAutoRun;
    QPlainTextEdit *mmDesc;
    QPushButton *sbExport, *sbExit2;
    // Step 3
    QLabel *lbCurExport, *lbCurExport2;
    QProgressBar *suiPGB2;

    // Shows only the tab of one step (0, 1, 2).
    void showStep(int step);

public slots:
    void sbCalcClick();
    void sbNextClick();
    void sbBrowseClick();
    void EdtLocationChange();
    void sbExportClick();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_busy = false;
};

// Exports the examinations of a comma-separated sID list: shows the wizard and, after a
// completed export, the success message and the folder. 0 at once for an empty list, a count
// below 1 or a list that is not made of numbers; otherwise 1 after an export, 2 after a cancel
// or a failed export.
int ExportPatientsToCD(sql::Database &db, const CdExportSources &sources, const QString &sidList,
                       int count, QWidget *centreOn = nullptr,
                       const std::function<void(TFrmPatientInfoCDWiz1 &)> &prepare = {});
