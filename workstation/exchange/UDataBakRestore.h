#pragma once

#include "workstation/exchange/DatabaseBackup.h"

#include <QDialog>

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
    std::function<void()> closeLive;
    std::function<void()> reopenLive;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// "数据备份与恢复": backs the database and the examinations' files up into a folder, and restores
// the whole database or the examinations of a date range from such a folder.
class TFrmDataBakRestore final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDataBakRestore(const BackupContext &context, QWidget *parent = nullptr);

    // Whether a restore changed the live database (the caller shows its examination again).
    bool restored() const { return m_restored; }

    // The silent whole backup of the weekly timer and of "backup and leave".
    BackupOutcome BackupDatabaseTo(const QString &backupFolder, const QString &backupFile);

    QTabWidget *xpPC1 = nullptr;
    QCheckBox *cbDuration = nullptr;
    QLabel *Label3 = nullptr;
    QDateEdit *dtpStartTime = nullptr, *dtpEndTime = nullptr;
    QLineEdit *EdtBakFileName = nullptr, *EdtRestoreFileName = nullptr;
    QPushButton *sbBrowse = nullptr, *sbStartBak = nullptr, *sbBrowse2 = nullptr,
                *sbStartRestore = nullptr, *sbCancel = nullptr;
    QLabel *pnlInfo = nullptr;
    QProgressBar *pg1 = nullptr;

public slots:
    void sbBrowseClick();
    void sbBrowse2Click();
    void sbStartBakClick();
    void sbStartRestoreClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void EdtBakFileNameChange();
    void EdtRestoreFileNameChange();
    void setBusy(bool busy);
    void showProgress(int position, int count, const QString &text);
    BackupProgress progress();
    void RestoreWholeDatabase(const QString &backupFile);
    void RestoreDateRange(const QString &backupFile);
    std::optional<BackupDateRange> chosenRange() const;

    BackupContext m_context;
    bool m_busy = false;
    bool m_restored = false;
};
