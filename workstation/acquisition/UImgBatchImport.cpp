/*
 * Dialog that lets the operator pick a camera folder and the delete option, then runs the batch
 * import it was given, with those two values and a progress callback added. The constructor builds
 * the widgets, seeds the folder and checkbox from its arguments, and checks the folder once so the
 * start button matches it. Browsing writes into the read-only line edit, whose textChanged signal
 * re-checks the folder. Starting copies the stored import, fills it in and runs it with both
 * buttons disabled; only an outcome of Ran closes the dialog as accepted.
 */
#include "workstation/acquisition/UImgBatchImport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

TFrmImgBatchImport::TFrmImgBatchImport(const QString &dcPicDir, bool dcDelOld,
                                       BatchPhotoImport import, QWidget *parent)
    : QDialog(parent), m_import(std::move(import))
{
    setObjectName(QStringLiteral("FrmImgBatchImport"));
    setWindowTitle(QStringLiteral("批量导入数码相机图片"));

    auto *label = new QLabel(QStringLiteral("数码相机照片所在位置(&L)："), this);
    EdtDCPicDir = new QLineEdit(this);
    EdtDCPicDir->setObjectName(QStringLiteral("EdtDCPicDir"));
    EdtDCPicDir->setReadOnly(true);
    label->setBuddy(EdtDCPicDir);
    sbBrowse = new QPushButton(QStringLiteral("..."), this);
    sbBrowse->setObjectName(QStringLiteral("sbBrowse"));
    sbBrowse->setFixedWidth(32);
    cbDelOld = new QCheckBox(QStringLiteral("导入后删除相机上的原图片(&D)"), this);
    cbDelOld->setObjectName(QStringLiteral("cbDelOld"));
    sbOK = new QPushButton(QStringLiteral("开始导入(&S)"), this);
    sbOK->setObjectName(QStringLiteral("sbOK"));
    // Stays disabled until EdtDCPicDirChange finds that the text names an existing directory.
    sbOK->setEnabled(false);
    sbExit = new QPushButton(QStringLiteral("取消退出(&X)"), this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    suiPG1 = new QProgressBar(this);
    suiPG1->setObjectName(QStringLiteral("suiPG1"));
    suiPG1->setTextVisible(true);
    // Hidden until the first progress callback shows it.
    suiPG1->hide();

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0, 1, 3);
    grid->addWidget(EdtDCPicDir, 1, 0, 1, 2);
    grid->addWidget(sbBrowse, 1, 2);
    grid->addWidget(cbDelOld, 2, 0, 1, 3);
    grid->addWidget(suiPG1, 3, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbOK);
    buttons->addWidget(sbExit);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(5, 1);
    setFixedSize(519, 197);

    connect(sbBrowse, &QPushButton::clicked, this, &TFrmImgBatchImport::sbBrowseClick);
    connect(EdtDCPicDir, &QLineEdit::textChanged, this, &TFrmImgBatchImport::EdtDCPicDirChange);
    connect(sbOK, &QPushButton::clicked, this, &TFrmImgBatchImport::sbOKClick);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);

    EdtDCPicDir->setText(dcPicDir);
    cbDelOld->setChecked(dcDelOld);
    // Called directly because setText emits textChanged only when the text actually changes, so an
    // empty dcPicDir would otherwise never be checked.
    EdtDCPicDirChange();
}

void TFrmImgBatchImport::sbBrowseClick()
{
    // A chooser set through setFolderChooser replaces the file dialog; an empty result, such as a
    // cancelled dialog, leaves the field as it was.
    const QString folder =
        m_chooseFolder ? m_chooseFolder()
                       : QFileDialog::getExistingDirectory(
                             this, QStringLiteral("请选择数码相机图片所在的目录（文件夹）"),
                             EdtDCPicDir->text());
    if (!folder.isEmpty())
        EdtDCPicDir->setText(QDir::toNativeSeparators(folder));
}

void TFrmImgBatchImport::EdtDCPicDirChange()
{
    const QString folder = EdtDCPicDir->text();
    // The check runs on each text change, so a folder removed later is only noticed after the text
    // changes or a run ends.
    sbOK->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
}

void TFrmImgBatchImport::sbOKClick()
{
    // A copy, so m_import keeps the constructor's values and each run starts from them.
    BatchPhotoImport import = m_import;
    import.sourceDir = EdtDCPicDir->text();
    import.deleteOld = cbDelOld->isChecked();
    import.progress = [this](int done, int total) {
        // The range is set on every call, so the bar follows whatever total the run reports; done
        // 3 of 12 shows 25%. Events are processed for repainting, but clicks and keys are held
        // back.
        suiPG1->setRange(0, total);
        suiPG1->setValue(done);
        suiPG1->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The run cannot be started twice, and the window cannot be left half-way.
    sbOK->setEnabled(false);
    sbExit->setEnabled(false);
    const BatchPhotoImport::Result result = import.run();
    sbExit->setEnabled(true);
    if (result.outcome == BatchPhotoImport::Outcome::Ran) {
        // Any outcome other than Ran leaves the dialog open.
        accept();
        return;
    }
    // Re-enables start only if the folder is still a directory.
    EdtDCPicDirChange();
}
