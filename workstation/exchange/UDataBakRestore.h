#pragma once

#include "workstation/exchange/DatabaseBackup.h"

#include <QDialog>
#include <QMutex>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace sql {
class Database;
}

// What the backup screen needs from the program: the live connection and how to close and reopen
// it around a whole restore, and where the program keeps its files.
struct BackupContext
{
    sql::Database *live = nullptr;
    BackupPlaces places;
    QString backupDir; // the initial folder of the file dialogs
    QString repModDir; // the report templates' folder
    std::function<void()> closeLive;
    std::function<void()> reopenLive;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// Whether a backup or restore of the backup screen is running in this program (the weekly backup
// waits for it).
bool BackupScreenBusy();

// Whether a backup may be written to the path: its folder exists and the path is no folder.
bool IsBackupTargetUsable(const QString &path);

// "数据备份与恢复": backs the database and the examinations' files up into a folder, and restores
// the whole database or the examinations of a date range from such a folder.
class TFrmDataBakRestore final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDataBakRestore(const BackupContext &context, QWidget *parent = nullptr);

    // Whether a restore changed the live database (the caller shows its examination again).
    bool restored() const { return m_restored; }
    // Whether the vocabulary was replaced (the caller rebuilds what it shows of it).
    bool vocabularyRestored() const { return m_vocabularyRestored; }

    // The silent whole backup of the weekly timer and of "backup and leave".
    BackupOutcome BackupDatabaseTo(const QString &backupFolder, const QString &backupFile);

    // Whether the running backup or restore was asked to stop.
    bool cancelRequested() const { return m_cancel.load(); }

    QTabWidget *xpPC1 = nullptr;
    QCheckBox *cbDuration = nullptr;
    QLabel *Label3 = nullptr;
    QDateEdit *dtpStartTime = nullptr, *dtpEndTime = nullptr;
    QLineEdit *EdtBakFileName = nullptr, *EdtRestoreFileName = nullptr;
    QPushButton *sbBrowse = nullptr, *sbStartBak = nullptr, *sbBrowse2 = nullptr,
                *sbStartRestore = nullptr, *sbCancel = nullptr;
    QLabel *pnlInfo = nullptr;
    QProgressBar *pg1 = nullptr;

    // The vocabulary tab.
    QLineEdit *EdtBakFileNameB = nullptr, *EdtRestoreFileNameB = nullptr;
    QPushButton *sbBrowseB1 = nullptr, *sbStartBak2 = nullptr, *sbBrowseB2 = nullptr,
                *sbStartRestore2 = nullptr;
    QLabel *lbinfoB = nullptr;
    QProgressBar *pg2 = nullptr;
    // The report-template tab.
    QLineEdit *EdtBakFileNameC = nullptr, *EdtRestoreFileNameC = nullptr;
    QPushButton *sbBrowseC1 = nullptr, *sbStartBak3 = nullptr, *sbBrowseC2 = nullptr,
                *sbStartRestore3 = nullptr;
    QLabel *lbinfoC = nullptr;
    QProgressBar *pg3 = nullptr;

public slots:
    void sbBrowseClick();
    void sbBrowse2Click();
    void sbStartBakClick();
    void sbStartRestoreClick();
    void sbBrowseB1Click();
    void sbBrowseB2Click();
    void sbStartBak2Click();
    void sbStartRestore2Click();
    void sbBrowseC1Click();
    void sbBrowseC2Click();
    void sbStartBak3Click();
    void sbStartRestore3Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void EdtBakFileNameChange();
    void EdtRestoreFileNameChange();
    static QLineEdit *infoEdit(QWidget *parent);
    // Whether path names the live database or a copy of it; says so to the user when it does.
    bool refusedAsProtected(const QString &path) const;
    // One of the vocabulary and template tabs: a target with its browse and start buttons, a
    // source with its own, a blue notice and the bar at the bottom.
    struct BackupTab
    {
        QLineEdit *bakEdit, *restoreEdit;
        QPushButton *browse1, *start1, *browse2, *start2;
        QLabel *info;
        QProgressBar *bar;
    };
    BackupTab buildTab(QWidget *tab, const QString &letter, const QString &bakCaption,
                       const QString &restoreCaption);
    void buildVocabularyTab(QWidget *tab);
    void buildTemplateTab(QWidget *tab);
    void updateStartButtons();
    QString browseSave(const QString &filter, const QString &suffix, const QString &name);
    QString browseOpen(const QString &filter, const QString &suffix);
    void setBusy(bool busy);
    void showProgress(int position, int count, const QString &text);
    // Runs a backup or restore on a worker thread while the window paints and shows its progress,
    // starting with `first` until the work says where it is; closing the window meanwhile offers
    // to stop it between two examinations.
    BackupOutcome runOffUiThread(const QString &first,
                                 const std::function<BackupOutcome(const BackupProgress &,
                                                                   const BackupCancel *)> &work);
    // Runs fn on the window's thread and waits for it (the live connection belongs there).
    std::function<void()> onWindowThread(const std::function<void()> &fn);
    // Asked while a backup or restore runs: stop it?
    void askToCancel();
    void RestoreWholeDatabase(const QString &backupFile);
    void RestoreDateRange(const QString &backupFile);
    std::optional<BackupDateRange> chosenRange() const;
    // Tells the user what a restore that wrote the database did: success, or what it left out
    // (restored: the opening of an ok restore that left examinations alone; shortfall: that of
    // one that failed in part).
    void showRestored(const BackupOutcome &outcome, const QString &restored, const QString &shortfall,
                      const QString &kept = {});
    // Says why the restore refused its backup file before writing anything; false when it did not.
    bool refusedSource(const QString &backupFile, const BackupOutcome &outcome);

    BackupContext m_context;
    bool m_busy = false;
    bool m_working = false; // a backup or restore runs on the worker
    BackupCancel m_cancel{false};
    // The worker's latest progress, shown by the window's timer.
    QMutex m_progressLock;
    struct
    {
        int position = 0, count = 0;
        QString text;
        bool fresh = false;
    } m_progress;
    bool m_restored = false;
    bool m_vocabularyRestored = false;
};
