#pragma once

#include <QString>
#include <functional>

// The ways out of the exit dialog.
enum ExitMethod { ExitNone = 0, ExitLeave = 1, ExitBackupAndLeave = 2, ExitPowerOff = 3, ExitCancel = 4 };

// What the main window's close question needs from the window; the decision itself is window-free
// so that every path can be tested.
struct CloseQueryHooks
{
    bool saveVisible = false; // the user holds the save right
    bool saveEnabled = false; // the open examination has unsaved changes
    std::function<bool()> save; // runs the save command; false when it failed
    std::function<int()> showExitDialog; // 1..4
    // Runs the backup of choice 2 into the automatic-backup folder; false when it failed.
    // Empty while the backup cannot run at all.
    std::function<bool()> backup;
    QString autoBakDir;
    std::function<void()> freeVocabularyPopup;
};

struct CloseQueryResult
{
    bool allowClose = false;
    int exitMethod = ExitNone;
    bool saveRan = false;
};

inline const QString SaveBeforeExitQuestion = QStringLiteral(
    "当前患者的资料还未保存，您要保存吗？\r\r是 - 保存；否 - 不保存并退出； 取消 - 取消退出的操作。");
inline const QString NoBackupFolderMessage = QStringLiteral(
    "尚未设置数据自动备份保存位置，无法备份后退出。\r\r请在“系统参数设置”中设置数据自动备份保存位置，或选择其他退出方式。");
inline const QString BackupFailedMessage = QStringLiteral(
    "数据备份失败，系统尚未退出。\r\r请检查数据自动备份保存位置后重试，或选择其他退出方式。");

// May the main window close? Asks about unsaved changes (only a user who may save is asked),
// then offers the exit dialog. A failed save keeps the program open, so nothing typed is lost;
// a backup that cannot run or fails says so and returns to the dialog.
CloseQueryResult RunCloseQuery(const CloseQueryHooks &hooks);

// Ends the program: at once, or, while the main window's closing steps run, when they are done.
// They wait for their slow work by running the event loop, which an ended program no longer runs.
void EndProgram();

// The program ends because it cannot work (its database is damaged and was not replaced): its
// exit code says it failed, so whatever started it (a session script, a service) can tell. A new
// start of the program objects begins as not failed.
void SetProgramFailed(bool failed);
// The exit code the program ends with: 0, or 1 once it was marked as failed.
int ProgramExitCode();
// Runs the message loop until the program ends; returns the program's exit code.
int RunProgramLoop();

// Marks the closing steps as running while it lives; a program end asked for meanwhile follows
// when the last one is gone.
class ClosingStepsRunning
{
public:
    ClosingStepsRunning();
    ~ClosingStepsRunning();
    ClosingStepsRunning(const ClosingStepsRunning &) = delete;
    ClosingStepsRunning &operator=(const ClosingStepsRunning &) = delete;
};

// The steps of leaving, in their order. Every step is passed over when it fails: the program never
// stays open because of one.
struct ShutdownHooks
{
    std::function<void()> stopCaptureView;
    std::function<void()> stopRecording;
    // Recordings made to be compressed afterwards are finished before the program ends: the
    // compression in progress would otherwise leave the raw file. True from recordingsPending
    // runs finishRecordings off the user-interface thread, telling its progress as its own step.
    std::function<bool()> recordingsPending;
    std::function<void(const std::function<void(int percent)> &progress)> finishRecordings;
    std::function<void()> closeFootSwitchPorts;
    std::function<void()> closeCaptureCard; // only when the capture card is in use
    std::function<void()> closeLogin;
    std::function<void()> closeConnections;
    std::function<void()> freeDictDefaults;
    // Runs the compaction, the check and the copy on a worker thread and returns when they are
    // done, keeping the window painting meanwhile. Empty: they run here.
    std::function<void(const std::function<void()> &work)> runOffUiThread;
    // Hears, on the worker thread, which step runs and how far the copy is.
    std::function<void(int step, int percent)> progress;
};

// The exit work's steps as the notice shows them; percent is -1 while it cannot be known.
enum ExitStep { ExitCompacting = 0, ExitChecking = 1, ExitCopying = 2, ExitCompressingVideo = 3 };
QString ExitStepText(int step);

// What the exit work did to the database and its automatic copy.
struct ExitDatabaseOutcome
{
    bool compacted = false;
    QString problem; // why the database failed the check; empty when it passed
    bool copied = false;
};

inline const QString CopyKeptDamagedMessage = QStringLiteral(
    "警告，系统数据库文件检查未通过，可能已经损坏，本次退出没有更新自动备份的数据库文件。\r\r"
    "上一次的自动备份数据库文件仍然保留在：\r\r");
inline const QString CopyFailedMessage = QStringLiteral(
    "警告，自动备份数据库文件失败，本次退出没有更新自动备份的数据库文件。\r\r"
    "上一次的自动备份数据库文件仍然保留在：\r\r");
// The same, where the earlier automatic copy fails its check as well: it is not called kept for
// use; the safety copy the next start would offer instead is named when there is one.
inline const QString CopyUnusableDamagedMessage = QStringLiteral(
    "警告，系统数据库文件检查未通过，可能已经损坏，本次退出没有更新自动备份的数据库文件。\r\r"
    "上一次的自动备份数据库文件也无法使用：\r\r");
inline const QString CopyUnusableFailedMessage = QStringLiteral(
    "警告，自动备份数据库文件失败，本次退出没有更新自动备份的数据库文件。\r\r"
    "上一次的自动备份数据库文件也无法使用：\r\r");
// The same, where no earlier automatic copy exists (a new installation): nothing is said to be
// kept that is not there; the safety copy of a whole restore that the next start would offer (the
// newest that passes its check) is named when there is one.
inline const QString NoCopyDamagedMessage = QStringLiteral(
    "警告，系统数据库文件检查未通过，可能已经损坏，本次退出没有写入自动备份的数据库文件。\r\r"
    "系统中没有自动备份的数据库文件。");
inline const QString NoCopyFailedMessage = QStringLiteral(
    "警告，自动备份数据库文件失败，本次退出没有写入自动备份的数据库文件。\r\r"
    "系统中没有自动备份的数据库文件。");
inline const QString SafetyCopyKeptMessage = QStringLiteral("\r\r恢复数据前另存的系统数据库文件保留在：\r\r");

// Compacts the database (a failure is passed over), checks it, and replaces the automatic copy
// only with a file that opened and passed the check. Safe on any thread.
ExitDatabaseOutcome CompactCheckAndCopy(const QString &databasePath, const QString &copyPath,
                                        const std::function<void(int step, int percent)> &progress = {});

// Runs the closing steps, then the exit work on the database and its automatic copy (telling the
// user when the copy was kept as it was), and switches the computer off for ExitPowerOff.
void RunFormClose(const ShutdownHooks &hooks, int exitMethod, const QString &databasePath,
                  const QString &copyPath);

// Compacts the encrypted database in place; false (and the file untouched) when it fails.
bool CompactDatabase(const QString &databasePath);
