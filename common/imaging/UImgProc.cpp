#include "common/imaging/UImgProc.h"

#include "common/Helpers.h"
#include "platform/imaging/Jpeg.h"
#include "platform/ui/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kConfirm = QStringLiteral("请您确认");
const QString kSaveQuestion = QStringLiteral(
    "您要保存对图片的修改吗？\r\r是 - 保存；否 - 不保存；取消 - 返回编辑界面。");
const QString kExitQuestion = QStringLiteral(
    "您要保存对图片的修改吗？\r\r是 - 保存；否 - 不保存；取消 - 返回编辑界面（取消退出）。");

QToolButton *toolButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(28);
    return b;
}

QImage readPicture(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return imaging::loadJpeg(path);
    QImageReader reader(path);
    return reader.read();
}

} // namespace

TFrmImgProc::TFrmImgProc(const QStringList &files, Options options, QWidget *parent)
    : QDialog(parent), m_options(options)
{
    setWindowTitle(QStringLiteral("图像处理"));
    buildUi();
    for (const QString &path : files) {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), imgEMV1);
        item->setData(Qt::UserRole, path);
        QImage thumb = imaging::loadJpeg(path, QSize(133, 100));
        if (thumb.isNull())
            thumb = readPicture(path);
        if (!thumb.isNull())
            item->setIcon(QPixmap::fromImage(
                thumb.scaled(133, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    if (!files.isEmpty()) {
        imgEMV1->blockSignals(true);
        imgEMV1->setCurrentRow(0);
        imgEMV1->blockSignals(false);
        m_shownRow = 0;
        loadFile(files.first());
    }
    setChanged(false);
}

void TFrmImgProc::buildUi()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top, 1);

    // Tool column.
    auto *tools = new QVBoxLayout;
    auto *selGroup = new QGroupBox(QStringLiteral("选取对象"), this);
    auto *selLayout = new QVBoxLayout(selGroup);
    sbSelRect = toolButton("sbSelRect", QStringLiteral("矩形"), selGroup);
    sbDeSel = toolButton("sbDeSel", QStringLiteral("取消选区"), selGroup);
    selLayout->addWidget(sbSelRect);
    selLayout->addWidget(sbDeSel);
    auto *zoomGroup = new QGroupBox(QStringLiteral("缩放"), this);
    auto *zoomLayout = new QVBoxLayout(zoomGroup);
    sbZoomClick = toolButton("sbZoomClick", QStringLiteral("点击放大"), zoomGroup);
    sbRestoreSize = toolButton("sbRestoreSize", QStringLiteral("恢复大小"), zoomGroup);
    zoomLayout->addWidget(sbZoomClick);
    zoomLayout->addWidget(sbRestoreSize);
    for (QToolButton *b : {sbSelRect, sbZoomClick})
        b->setCheckable(true);
    // The tools act as radio buttons that may all be up.
    auto uncheckOthers = [this](QToolButton *self) {
        for (QToolButton *b : {sbSelRect, sbZoomClick})
            if (b != self)
                b->setChecked(false);
    };
    connect(sbSelRect, &QToolButton::toggled, this, [this, uncheckOthers](bool on) {
        if (on)
            uncheckOthers(sbSelRect);
    });
    connect(sbZoomClick, &QToolButton::toggled, this, [this, uncheckOthers](bool on) {
        if (on)
            uncheckOthers(sbZoomClick);
    });
    tools->addWidget(selGroup);
    tools->addWidget(zoomGroup);
    tools->addStretch();
    top->addLayout(tools);

    // Canvas.
    m_scene = new QGraphicsScene(this);
    imgEV1 = new QGraphicsView(m_scene, this);
    imgEV1->setObjectName(QStringLiteral("imgEV1"));
    imgEV1->setMinimumSize(480, 360);
    imgEV1->setBackgroundBrush(palette().color(QPalette::WindowText));
    imgEV1->viewport()->installEventFilter(this);
    m_pixmap = m_scene->addPixmap({});
    m_selItem = m_scene->addRect({}, QPen(Qt::white, 0, Qt::DashLine));
    m_selItem->setZValue(10);
    m_selItem->hide();
    top->addWidget(imgEV1, 1);

    // Command column.
    auto *right = new QVBoxLayout;
    auto *adjGroup = new QGroupBox(QStringLiteral("图像调整"), this);
    auto *adj = new QVBoxLayout(adjGroup);
    cbFX = new QCheckBox(QStringLiteral("反色（相）显示(&I)"), adjGroup);
    cbFX->setObjectName(QStringLiteral("cbFX"));
    sbSharpen = toolButton("sbSharpen", QStringLiteral("锐化"), adjGroup);
    sbImgCut = toolButton("sbImgCut", QStringLiteral("裁剪"), adjGroup);
    sbUndo = toolButton("sbUndo", QStringLiteral("撤销"), adjGroup);
    sbRedo = toolButton("sbRedo", QStringLiteral("重做"), adjGroup);
    adj->addWidget(cbFX);
    for (QToolButton *b : {sbSharpen, sbImgCut, sbUndo, sbRedo})
        adj->addWidget(b);
    right->addWidget(adjGroup);
    sbSave = toolButton("sbSave", QStringLiteral("保存(&S)"), this);
    sbSaveAs = toolButton("sbSaveAs", QStringLiteral("另存为(&E)"), this);
    sbExit = toolButton("sbExit",
                        m_options.saveAsOnly ? QStringLiteral("退出处理(&X)") : QStringLiteral("退出"),
                        this);
    right->addWidget(sbSave);
    right->addWidget(sbSaveAs);
    right->addStretch();
    right->addWidget(sbExit);
    top->addLayout(right);

    // The editor's own strip: one row scrolling sideways.
    imgEMV1 = new QListWidget(this);
    imgEMV1->setObjectName(QStringLiteral("imgEMV1"));
    imgEMV1->setViewMode(QListView::IconMode);
    imgEMV1->setFlow(QListView::LeftToRight);
    imgEMV1->setWrapping(false);
    imgEMV1->setIconSize(QSize(133, 100));
    imgEMV1->setSpacing(2);
    imgEMV1->setFixedHeight(150);
    imgEMV1->setMovement(QListView::Static);
    root->addWidget(imgEMV1);

    connect(sbDeSel, &QToolButton::clicked, this, [this] {
        m_doc.setSelection({});
        m_selItem->hide();
    });
    connect(sbRestoreSize, &QToolButton::clicked, this, [this] { imgEV1->resetTransform(); });
    connect(cbFX, &QCheckBox::clicked, this, [this] {
        // Every click inverts once more, whatever the check mark says.
        m_doc.negative();
        showPicture();
        setChanged(true);
    });
    connect(sbSharpen, &QToolButton::clicked, this, [this] {
        m_doc.sharpen(10);
        showPicture();
        setChanged(true);
    });
    connect(sbUndo, &QToolButton::clicked, this, [this] {
        m_doc.undo();
        showPicture();
        setChanged(true);
    });
    connect(sbRedo, &QToolButton::clicked, this, [this] {
        m_doc.redo();
        showPicture();
        setChanged(true);
    });
    connect(sbImgCut, &QToolButton::clicked, this, &TFrmImgProc::sbImgCutClick);
    connect(sbSave, &QToolButton::clicked, this, &TFrmImgProc::sbSaveClick);
    connect(sbSaveAs, &QToolButton::clicked, this, &TFrmImgProc::sbSaveAsClick);
    connect(sbExit, &QToolButton::clicked, this, &TFrmImgProc::sbExitClick);
    connect(imgEMV1, &QListWidget::currentRowChanged, this, &TFrmImgProc::imgEMV1ImageSelect);
}

void TFrmImgProc::setSaveAsChooser(std::function<QString(const QString &)> chooser)
{
    m_saveAsChooser = std::move(chooser);
}

bool TFrmImgProc::hasUnsavedChanges() const
{
    return m_changed;
}

void TFrmImgProc::selectThumbnail(int row)
{
    imgEMV1->setCurrentRow(row);
}

int TFrmImgProc::selectedThumbnail() const
{
    return imgEMV1->currentRow();
}

void TFrmImgProc::loadFile(const QString &path)
{
    m_doc.load(readPicture(path));
    FCurrentFile = path;
    m_selItem->hide();
    showPicture();
}

void TFrmImgProc::showPicture()
{
    m_pixmap->setPixmap(QPixmap::fromImage(m_doc.picture()));
    m_scene->setSceneRect(m_doc.picture().rect());
    if (m_doc.hasSelection()) {
        m_selItem->setRect(m_doc.selection());
        m_selItem->show();
    } else {
        m_selItem->hide();
    }
    updateUndoButtons();
}

void TFrmImgProc::setChanged(bool changed)
{
    // Pictures that may not be written over never count as changed: nothing asks, nothing saves
    // in place.
    m_changed = changed && !m_options.saveAsOnly;
    sbSave->setEnabled(m_changed);
    updateUndoButtons();
}

void TFrmImgProc::updateUndoButtons()
{
    sbUndo->setEnabled(m_doc.canUndo());
    sbRedo->setEnabled(m_doc.canRedo());
}

bool TFrmImgProc::writePicture(const QString &path, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return imaging::saveJpeg(m_doc.picture(), path, 100, error);
    if (m_doc.picture().save(path))
        return true;
    if (error)
        *error = QStringLiteral("无法写入 %1").arg(path);
    return false;
}

bool TFrmImgProc::saveCurrent()
{
    if (FCurrentFile.isEmpty())
        return false;
    QString error;
    if (!writePicture(FCurrentFile, &error)) {
        // An unsaved picture must never look saved: the change flag stays on.
        ShowError(QStringLiteral("保存图片失败！") + QStringLiteral("\r\r") + error);
        return false;
    }
    setChanged(false);
    emit fileSaved(FCurrentFile);
    return true;
}

void TFrmImgProc::sbSaveClick()
{
    if (!m_changed)
        return;
    switch (AskYesNoCancel(kSaveQuestion, kConfirm)) {
    case ui::Yes:
        saveCurrent();
        break;
    case ui::No: {
        // Back to the picture on disc; the history of the dropped picture goes with it.
        QListWidgetItem *item = imgEMV1->currentItem();
        if (item)
            loadFile(item->data(Qt::UserRole).toString());
        break;
    }
    default:
        break;
    }
}

void TFrmImgProc::sbSaveAsClick()
{
    if (FCurrentFile.isEmpty())
        return;
    QString target;
    if (m_saveAsChooser) {
        target = m_saveAsChooser(FCurrentFile);
    } else {
        QFileDialog dlg(this, QStringLiteral("将图片另存为"), QFileInfo(FCurrentFile).path(),
                        QStringLiteral("JPG图片 (*.jpg)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("jpg"));
        // The overwrite question is our own, below.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            target = dlg.selectedFiles().first();
    }
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target)
        && AskYesNoCancel(QStringLiteral("图片\r\r") + target
                              + QStringLiteral("\r\r已经存在，您要覆盖它吗？"),
                          kConfirm)
               != ui::Yes)
        return;
    QString error;
    if (!writePicture(target, &error)) {
        ShowError(QStringLiteral("将图片另存失败！"));
        return;
    }
    emit fileSaved(target);
}

void TFrmImgProc::sbImgCutClick()
{
    if (!m_doc.hasSelection()) {
        ShowInfo(QStringLiteral("您未选择所需保留的图片内容，此时无法进行裁剪。"));
        return;
    }
    if (AskYesNoCancel(QStringLiteral("您真的要对图片进行裁剪吗？\r\r"
                                      "是 - 裁剪；否 - 不裁剪；取消 - 返回编辑界面。"),
                       kConfirm)
        != ui::Yes)
        return;
    m_doc.crop();
    showPicture();
    setChanged(true);
}

void TFrmImgProc::imgEMV1ImageSelect(int row)
{
    if (row < 0 || row == m_shownRow)
        return;
    if (m_changed) {
        const int answer = AskYesNoCancel(kSaveQuestion, kConfirm);
        if (answer == ui::Cancel || (answer == ui::Yes && !saveCurrent())) {
            // The strip goes back to the picture still on the canvas.
            QSignalBlocker block(imgEMV1);
            imgEMV1->setCurrentRow(m_shownRow);
            return;
        }
    }
    m_shownRow = row;
    loadFile(imgEMV1->item(row)->data(Qt::UserRole).toString());
    setChanged(false);
}

bool TFrmImgProc::askToLeave()
{
    if (!m_changed)
        return true;
    switch (AskYesNoCancel(kExitQuestion, kConfirm)) {
    case ui::Yes:
        return saveCurrent();
    case ui::No:
        return true;
    default:
        return false;
    }
}

void TFrmImgProc::sbExitClick()
{
    if (!askToLeave())
        return;
    m_leaving = true;
    accept();
}

void TFrmImgProc::closeEvent(QCloseEvent *event)
{
    // The close box asks the same question as the exit button, so that edits are not dropped
    // by a stray click.
    if (m_leaving || askToLeave()) {
        m_leaving = true;
        event->accept();
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TFrmImgProc::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc clears the selection; it does not close the editor behind the operator's back.
        sbDeSel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrmImgProc::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != imgEV1->viewport())
        return QDialog::eventFilter(watched, event);
    auto *me = dynamic_cast<QMouseEvent *>(event);
    if (!me)
        return false;
    const QPointF scenePos = imgEV1->mapToScene(me->position().toPoint());
    if (sbZoomClick->isChecked() && event->type() == QEvent::MouseButtonPress) {
        const qreal factor = me->button() == Qt::RightButton ? 0.5 : 2.0;
        imgEV1->scale(factor, factor);
        imgEV1->centerOn(scenePos);
        return true;
    }
    if (!sbSelRect->isChecked())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        m_dragStart = scenePos;
        m_selItem->setRect(QRectF(scenePos, scenePos));
        m_selItem->show();
        return true;
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;
        m_selItem->setRect(QRectF(m_dragStart, scenePos).normalized());
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        m_doc.setSelection(QRectF(m_dragStart, scenePos).normalized().toAlignedRect());
        showPicture();
        return true;
    default:
        return false;
    }
}
