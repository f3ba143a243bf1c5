#pragma once

#include "common/SearchExports.h"
#include "common/SearchQuery.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class FittedImageView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListView;
class QMenu;
class QAction;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolButton;
class ReportTextIndex;
class SearchResultModel;
class ThumbStripModel;

namespace sql {
class Database;
}

// The two buttons that act on several examinations of the result (the workstation's deletion,
// the CD export). The screen builds the comma-separated sID list and the count; run returns the
// called window's result (1 when it ran).
struct SearchSelectionAction
{
    QString selectedCaption; // the marked rows, or the current row when none is marked
    QString allCaption;      // every row of the result
    QString selectedName;    // objectNames of the two buttons
    QString allName;
    QString noResultText;    // shown when there is no result to act on
    bool reloadWhenDone = false;
    QString doneText;        // shown after a reload; "" shows nothing
    // When set, asked after the reload for the text to show instead of doneText, so that the
    // text can tell how the run went.
    std::function<QString()> doneMessage;
    std::function<int(const QString &sidList, int count)> run;
};

// What differs between the screens built from this one: the workstation's search, its CD export
// selection and the viewer's search.
struct SearchScreenOptions
{
    QString caption = QStringLiteral("患者资料检索");
    QString resultCaption = QStringLiteral("查询结果(&R)"); // before the first search
    bool periodButtons = true;
    // The page of report texts beside the thumbnails, and the thumbnails' "图片另存为" menu.
    bool reportPage = true;
    bool reportPageFirst = true;
    QString findingsCaption = QStringLiteral("影像所见：");
    QString diagnosisCaption = QStringLiteral("影像诊断：");
    // The favourite input method switched to on activation; none when not set.
    std::function<QString()> favorIME;
    SearchExports::ExamTextStyle examText;
    // The folder of an examination's images; the stored picdir when not set.
    std::function<QString(const QString &jcbh, const QString &picDir)> imageFolder;
    // Without a run function the two buttons are not built.
    SearchSelectionAction selection;
    // The list export proposes the file name chosen last (otherwise none), and the grid follows
    // the rows as they are written: first row before the dialog. Either way the last row is
    // current after the export.
    bool listExportFollowsRows = false;
};

// The search screen: criteria, the period buttons, the result grid, the preview of the current
// examination (thumbnails with a hover preview, report texts), opening the chosen examination,
// the list and single-examination exports and the actions on a selection. It keeps its criteria
// and result between showings; the caller opens the chosen examination when it returns Accepted.
class TFrmQryPatientInfo final : public QDialog
{
    Q_OBJECT
public:
    TFrmQryPatientInfo(sql::Database &db, SearchScreenOptions options, QWidget *parent = nullptr);
    ~TFrmQryPatientInfo() override;

    // The report texts held in memory for searches on them; the index starts reading them the
    // first time the screen is shown. Without one the database is searched.
    void setReportTextIndex(ReportTextIndex *index);

    // Whether the user may use the selection buttons (the workstation's delete right).
    void setSelectionAllowed(bool allowed);

    // The examination number of the current row; "" without one.
    QString currentExamNumber() const;
    int currentRow() const;
    SearchResultModel *result() const { return m_result; }
    ThumbStripModel *thumbnails() const { return m_thumbs; }

    // Platform seams a test replaces: the save dialog (empty when cancelled), the name dialog
    // (nothing when cancelled), the clock.
    std::function<QString(const QString &title, const QString &filter, const QString &fileName)>
        askSaveFileName;
    std::function<std::optional<QString>(const QString &caption, const QString &prompt,
                                         const QString &text)>
        askText;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // Criteria.
    QLineEdit *EdtJCBH, *EdtXM, *EdtZZYS, *EdtLXDH, *EdtAddr, *EdtNL1, *EdtNL2;
    QDateEdit *dtpStartDate, *dtpEndDate;
    QComboBox *cmbXB, *cmbSQKS, *cmbSQYS, *cmbJCYS, *cmbJCXM, *cmbLCZD, *cmbCSSJ, *cmbCSYJ;
    QComboBox *cmbBLZD, *cmbNLDW, *cmbFB;
    QCheckBox *cbNL;
    QToolButton *sbToday = nullptr, *sbWeek = nullptr, *sbMonth = nullptr;
    // Buttons.
    QPushButton *sbSearch, *sbClearCond, *sbExportPatient, *sbExportList, *sbOpenPatient, *sbExit;
    QPushButton *sbSelected = nullptr, *sbAll = nullptr;
    // Result and preview.
    QGroupBox *gbResult;
    QTableView *DBG1;
    QTabWidget *pgcInfo = nullptr;
    QListView *imgEMV1;
    QTextEdit *reCSSJ = nullptr, *reCSYJ = nullptr;
    QMenu *popmImg = nullptr;
    QAction *miSaveImg = nullptr;
    QFrame *pnlPreView;
    FittedImageView *imgPreView;
    int FPreviewIndex = -1;

    void ClearSearchFields();
    // The criteria as the controls hold them.
    SearchCriteria criteria() const;

public slots:
    void sbSearchClick();
    void sbClearCondClick();
    void PeriodClick(SearchQuery::Period period);
    void sbOpenPatientClick();
    void sbSelectedClick();
    void sbAllClick();
    void sbExportListClick();
    void sbExportPatientClick();
    void miSaveImgClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCriteria(QWidget *band);
    void buildButtons(QWidget *band);
    void buildLower(QSplitter *splitter);
    // Runs a search; false with the message shown when it could not run.
    bool openSearch(const SearchStatement &statement, const QString &failure);
    void resultOpened();
    void resultClosed();
    void showCurrentRow();
    void runSelection(bool all);
    void showPreview(int index);
    void hidePreview();
    bool hasResult() const;
    bool confirmOverwrite(const QString &file);
    QString imageFolderOf(const QString &jcbh, const QString &picDir) const;

    sql::Database &m_db;
    SearchScreenOptions m_options;
    QString m_lastListFile;
    SearchResultModel *m_result;
    ReportTextIndex *m_textIndex = nullptr;
    ThumbStripModel *m_thumbs;
    int m_shownRow = -1;
};
