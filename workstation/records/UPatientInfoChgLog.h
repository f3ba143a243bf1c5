#pragma once

#include "platform/sql/ResultSet.h"

#include <QDialog>

#include <functional>

class QTableWidget;
class QTextEdit;
class QPushButton;
namespace sql {
class Database;
}

// The earlier findings and diagnosis of one examination, newest change first; each save that
// replaced filled-in texts left one row. The screen only reads.
class TFrmPatientInfoChgLog final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPatientInfoChgLog(QWidget *parent = nullptr);
    // The input method switched to when the screen is activated.
    std::function<QString()> favorIME;

    // Shows the rows (as LoadReportChangeLog returns them) and the first one's texts.
    void setRows(const sql::ResultSet &rows);
    int rowCount() const;
    // Shows the texts of that row in the two editors.
    void showRow(int row);

    QTableWidget *DBG1 = nullptr;
    QTextEdit *reCSSJ = nullptr;
    QTextEdit *reCSYJ = nullptr;
    QPushButton *sbExit = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    sql::ResultSet m_rows;
};

// The change rows of an examination: newest ChgTime first, and of two changes in the same second
// the later inserted first.
sql::ResultSet LoadReportChangeLog(sql::Database &db, const QString &jcbh);

// The command: an empty number does nothing; no rows tells the user; otherwise the screen is
// shown modally (through `run`, which a test replaces). A database error shows the screen empty.
void ShowReportChangeLog(sql::Database &db, const QString &jcbh,
                         const std::function<void(TFrmPatientInfoChgLog &)> &run = {},
                         const std::function<QString()> &favorIME = {});
