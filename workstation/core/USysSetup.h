#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QButtonGroup;
class TFrmMain;

// Where the desktop session looks for programs to start at login, and the entry that starts the
// workstation. Present exactly while "系统启动时自动启动工作站" is ticked.
QString AutostartEntryPath();
// Writes (on) or removes (off) the entry for `program`; true when the entry is as asked.
bool SetAutostart(bool on, const QString &program);

// What the hidden connection test of the hospital database found: the connection's error (empty
// when it connected) and, once connected, the patient query's error (empty when it ran).
struct OemConnectionTest
{
    bool connected = false;
    QString connectError;
    QString queryError;
};

// The workstation's settings screen. Every showing loads the controls from the settings store and
// Setting.ini; "保存设置(&S)" writes them all back, updates the main window's fields that take
// effect at once and writes or removes the autostart entry.
class TFrmSysSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSysSetup(QWidget *parent = nullptr);

    // Shows the screen modally over the main window (its fields are updated on save).
    int showModalFor(TFrmMain *main);
    // The main window whose fields a save updates.
    void setMainWindow(TFrmMain *main) { m_main = main; }

    // Test seams: the folder and program pickers, and the connection test of the hidden group.
    void setFolderChooser(std::function<QString(const QString &title, const QString &start)> f)
    {
        m_chooseFolder = std::move(f);
    }
    void setFileChooser(std::function<QString()> f) { m_chooseFile = std::move(f); }
    void setConnectionTester(std::function<OemConnectionTest(const QString &connection)> f)
    {
        m_testConnection = std::move(f);
    }

    void FormShow();
    void sbOKClick();
    void sbVideoProcAppClick();
    void sbTestClick();

    QTabWidget *xpPC1 = nullptr;
    // Page 1
    QLineEdit *EdtUnitName = nullptr, *EdtUSGXH = nullptr, *EdtUSGCJ = nullptr,
              *EdtReportTitle = nullptr;
    // Page 2
    QLineEdit *EdtPicBaseDir = nullptr, *EdtWordReportDir = nullptr, *EdtModPicBaseDir = nullptr,
              *EdtVideoBaseDir = nullptr;
    QToolButton *sbBrowseDir2 = nullptr, *sbBrowseDir = nullptr, *sbBrowseDir3 = nullptr,
                *sbBrowseVideoDir = nullptr;
    QComboBox *cmbConfirmAddNewPatient = nullptr, *cmbUseCOM = nullptr, *cmbFootSwitch = nullptr,
              *cmbUseCOM2 = nullptr, *cmbFootSwitch2 = nullptr;
    QCheckBox *cbConVideoAfterAddNew = nullptr;
    // Page 3
    QComboBox *cmbVideoSwitch = nullptr, *cmbVideoCard = nullptr;
    QGroupBox *rgRotate = nullptr, *rgShape = nullptr;
    QButtonGroup *rotateGroup = nullptr, *shapeGroup = nullptr;
    QCheckBox *cbAudioRecord = nullptr, *cbAddTimeFlag = nullptr, *cbDCDelOld = nullptr;
    QLineEdit *EdtDCDir = nullptr;
    QToolButton *sbBrowseDir4 = nullptr;
    // Page 4
    QComboBox *cmbZDCKStyle = nullptr, *cmbDJStyle = nullptr, *cmbRepShenHe = nullptr,
              *cmbRepImageFlag = nullptr, *cmbYHKB = nullptr, *cmbAutoBakDay = nullptr;
    QCheckBox *cbVideoNameDialog = nullptr, *cbAutoRun = nullptr;
    QSpinBox *spMin = nullptr;
    QLineEdit *EdtVideoProcApp = nullptr, *EdtAutoBakDir = nullptr;
    QToolButton *sbVideoProcApp = nullptr, *sbBrow5 = nullptr;
    QTimeEdit *dtpAutoBakTime = nullptr;
    // Page 5
    QComboBox *cmbUseDictDefaultValue = nullptr, *cmbUsePartParam = nullptr,
              *cmbFixedScreenSize = nullptr, *cmbFixedScreenPosition = nullptr, *cmbSQLVer = nullptr;
    QGroupBox *gbOemInterfaceInfo = nullptr;
    QLineEdit *EdtOEMDBServer = nullptr, *EdtOemDBName = nullptr, *EdtOemDBUserName = nullptr,
              *EdtOemDBPassword = nullptr;
    QPushButton *sbTest = nullptr;
    // Page 6 (hidden)
    QComboBox *cmbEnableStoreSCP = nullptr;
    QLineEdit *EdtStoreSCPPort = nullptr, *EdtStoreSCPAETitle = nullptr,
              *EdtStoreSCPTempDir = nullptr;
    QToolButton *sbSelDir = nullptr;

    QPushButton *sbOK = nullptr, *sbExit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void browseInto(QLineEdit *edit, const QString &title);


    TFrmMain *m_main = nullptr;
    std::function<QString(const QString &, const QString &)> m_chooseFolder;
    std::function<QString()> m_chooseFile;
    std::function<OemConnectionTest(const QString &)> m_testConnection;
};

extern TFrmSysSetup *FrmSysSetup;
