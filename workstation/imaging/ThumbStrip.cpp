/*
 * Implements the examination's thumbnail strip: loading a folder's pictures with their stored
 * names and report selection, the context-menu image commands, the settings it reads and writes,
 * and the hover preview. Commands act on the model's selection, write names through saveImageNames
 * and show database errors instead of passing them on. The hover preview is created on first use,
 * decoded by m_previewLoader off the UI thread, and shown in previewLoaded only if the pointer
 * still rests on the thumbnail it was requested for. The file, colour and name dialogs sit behind
 * replaceable functions, so tests can run the commands without them.
 */
#include "workstation/imaging/ThumbStrip.h"

#include "common/Helpers.h"
#include "common/SysParam.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "workstation/imaging/ExamImages.h"
#include "common/imaging/FittedImageView.h"
#include "workstation/imaging/ImageCommands.h"
#include "common/imaging/ImageNaming.h"
#include "common/imaging/ThumbDelegate.h"
#include "common/imaging/ThumbStripModel.h"
#include "workstation/imaging/UImgFlag.h"
#include "workstation/imaging/UImgViewer.h"
#include "platform/system/Files.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const QString KeyBgColor = QStringLiteral("图片预览窗口背景色");
const QString ConfirmCaption = QStringLiteral("请您确认");

// Colours are stored as the number 0x00BBGGRR; anything else (not a number, a negative system
// colour) reads as white.
QColor colorFromNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFF)
        return Qt::white;
    // Red comes from the low byte: the stored number 255 reads as pure red, 16711680 as pure blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qlonglong numberFromColor(const QColor &color)
{
    // The inverse of colorFromNumber, so a colour written here reads back the same.
    return qlonglong(color.red()) | (qlonglong(color.green()) << 8) | (qlonglong(color.blue()) << 16);
}

} // namespace

ImageRights ImageRights::fromRights(const QList<bool> &rights)
{
    ImageRights r;
    // QList::value gives false past the end, so a shorter rights list grants none of the missing
    // entries; index 6 is F7 because rights[n - 1] holds Fn.
    r.delImg = rights.value(6);
    r.imgProc = rights.value(7);
    r.imgFlag = rights.value(8);
    r.delImgFlag = rights.value(9);
    r.imgPosFlag = rights.value(10);
    r.delImgPosFlag = rights.value(11);
    return r;
}

ImageRights ImageRights::all()
{
    return {true, true, true, true, true, true};
}

ThumbStrip::ThumbStrip(QWidget *parent, const StripContext &context)
    : ThumbStripView(parent), m_decoder(&DecodeScaledImage), m_context(context)
{
    // The delegate gets the same borders that the minimum width below reserves around each
    // thumbnail.
    setItemDelegate(new ThumbDelegate(HorizBorder, VertBorder, this));
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    // A thumbnail with its selection frame and gaps, beside the scroll bar of a long strip.
    setMinimumWidth(ThumbStripModel::ThumbSize.width() + 2 * (SelectionWidth + HorizBorder)
                    + 2 * frameWidth()
                    + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
    setBackground(Qt::white);

    // The default choosers open dialogs over the strip's window; the setters below replace them.
    m_chooseFiles = [this](const QString &startDir) {
        return QFileDialog::getOpenFileNames(window(), QStringLiteral("请您选择需导入的图像"), startDir,
                                             QStringLiteral("JPEG/JPG图片 (*.jpg *.jpeg *.JPG *.JPEG)"));
    };
    m_chooseColor = [this](const QColor &current) -> std::optional<QColor> {
        const QColor color = QColorDialog::getColor(current, window());
        if (!color.isValid())
            return std::nullopt;
        return color;
    };
    m_pickName = [this] { return PickDiseaseName(QString::fromUtf8(ImageNameCaption), database()); };

    m_previewLoader = new AsyncImageLoader(this);
    // The preview is decoded for the panel size that the picture's full size gives, whatever the
    // requested target.
    m_previewLoader->setDisplaySize([](QSize original, QSize) { return PreviewPanelSize(original); });
    connect(m_previewLoader, &AsyncImageLoader::loaded, this, &ThumbStrip::previewLoaded);

    createMenu();
    // A default ImageRights grants nothing, so the six rights-gated entries stay hidden and
    // disabled until the window applies the user's rights.
    applyUserRights(ImageRights());
}

ThumbStrip::~ThumbStrip() = default;

void ThumbStrip::createMenu()
{
    // A null slot only creates the entry, for entries whose triggering is connected separately.
    const auto add = [this](QAction *&action, const char *name, const QString &text,
                            const QKeySequence &key, void (ThumbStrip::*slot)(),
                            bool checkable = false) {
        action = addMenuAction(name, text, key, checkable);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
    };
    add(mtDelImg, "mtDelImg", QStringLiteral("删除图像(&D)"), QKeySequence(Qt::Key_Delete),
        &ThumbStrip::mtDelImgClick);
    add(mtImgProc, "mtImgProc", QStringLiteral("图像处理(&P) - 快捷键F6"), {},
        &ThumbStrip::mtImgProcClick);
    add(mtImgFlag, "mtImgFlag", QStringLiteral("图片命名(&F)"), QKeySequence(Qt::CTRL | Qt::Key_F),
        &ThumbStrip::mtImgFlagClick);
    add(mtDelImgFlag, "mtDelImgFlag", QStringLiteral("取消图片命名(&G)"),
        QKeySequence(Qt::CTRL | Qt::Key_G), &ThumbStrip::mtDelImgFlagClick);
    add(mtImgPosFlag, "mtImgPosFlag", QStringLiteral("图片标注(&P)"),
        QKeySequence(Qt::CTRL | Qt::Key_P), nullptr);
    // The position-mark entries only raise signals; the strip itself holds no position-mark logic.
    connect(mtImgPosFlag, &QAction::triggered, this, &ThumbStrip::positionMarksRequested);
    add(mtDelImgPosFlag, "mtDelImgPosFlag", QStringLiteral("取消图片标注(&M)"),
        QKeySequence(Qt::CTRL | Qt::Key_M), nullptr);
    connect(mtDelImgPosFlag, &QAction::triggered, this, &ThumbStrip::deletePositionMarksRequested);
    popmImgProc->addSeparator();
    add(mtSelALL, "mtSelALL", QStringLiteral("全选图片(&A)"), QKeySequence(Qt::CTRL | Qt::Key_A),
        &ThumbStrip::mtSelALLClick);
    add(U1, "U1", QStringLiteral("取消选择图片(&U)"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
        &ThumbStrip::U1Click);
    popmImgProc->addSeparator();
    add(mtShowPreView, "mtShowPreView", QStringLiteral("鼠标移过时显示预览(&V)"), {},
        &ThumbStrip::mtShowPreViewClick, true);
    add(mtFixedPreView, "mtFixedPreView", QStringLiteral("固定图片预览窗口(&X)"), {},
        &ThumbStrip::mtFixedPreViewClick, true);
    add(mtViewPic, "mtViewPic", QStringLiteral("预览图片(H)"), {}, &ThumbStrip::mtViewPicClick);
    add(mtBgColor, "mtBgColor", QStringLiteral("背景颜色(&B)"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), &ThumbStrip::mtBgColorClick);
    add(mtInsertImgFirst, "mtInsertImgFirst", QStringLiteral("将最近采集的图片显示在前面(&P)"), {},
        &ThumbStrip::mtInsertImgFirstClick, true);
    // The hover preview is on by default.
    mtShowPreView->setChecked(true);
}

void ThumbStrip::applyUserRights(const ImageRights &rights)
{
    // Each rights-gated action paired with its right; the entries not listed here are always
    // available.
    const std::pair<QAction *, bool> entries[] = {
        {mtDelImg, rights.delImg},         {mtImgProc, rights.imgProc},
        {mtImgFlag, rights.imgFlag},       {mtDelImgFlag, rights.delImgFlag},
        {mtImgPosFlag, rights.imgPosFlag}, {mtDelImgPosFlag, rights.delImgPosFlag},
    };
    // A hidden entry is disabled as well, so its shortcut and the keys that click it do nothing.
    for (const auto &[action, granted] : entries) {
        action->setVisible(granted);
        action->setEnabled(granted);
    }
}

sql::Database *ThumbStrip::database() const
{
    // A connection that is set but closed counts as none, so every database step is skipped rather
    // than failing.
    sql::Database *db = m_context.db;
    return db && db->isOpen() ? db : nullptr;
}

void ThumbStrip::setDecoder(ThumbDecoder decoder)
{
    // An empty decoder falls back to DecodeScaledImage for the strip and the preview loader; the
    // model receives the decoder as passed.
    m_decoder = decoder ? decoder : ThumbDecoder(&DecodeScaledImage);
    m_previewLoader->setDecoder(m_decoder);
    m_model->setDecoder(std::move(decoder));
}

void ThumbStrip::setFileChooser(std::function<QStringList(const QString &)> chooser)
{
    m_chooseFiles = std::move(chooser);
}

void ThumbStrip::setColorChooser(std::function<std::optional<QColor>(const QColor &)> chooser)
{
    m_chooseColor = std::move(chooser);
}

void ThumbStrip::setNamePicker(std::function<std::optional<QString>()> picker)
{
    m_pickName = std::move(picker);
}

// ---- the examination -----------------------------------------------------------------------

void ThumbStrip::loadExamination(const QString &jcbh, const QString &picDir)
{
    // The preview shows a picture of the examination being closed; indices start afresh.
    hidePreviewPanel();
    // A stale index would make the next hover over that row skip loading its preview.
    FPreviewIndex = -1;
    m_jcbh = jcbh;
    m_picDir = picDir;
    m_model->clear();
    // A picture write that a crash cut off leaves its temporary file beside the pictures; the
    // opening of the examination clears them, as it clears a recording's scratch files.
    sys::RemoveStaleAtomicWriteTemps(picDir);
    // Temporaries are removed before listing, so they never appear as thumbnails.
    m_model->appendFiles(ListExamImages(picDir));
    // Only the report images are selected after loading, so the report never picks up a
    // thumbnail just because it was added last.
    m_model->deselectAll();
    // Loading ends non-additive; it turns additive below only when report images were found and
    // selected.
    m_model->setAdditive(false);
    scrollToTop();
    sql::Database *db = database();
    // Without a connection or an examination number the strip keeps the folder's files alone,
    // unnamed and unselected.
    if (!db || jcbh.isEmpty())
        return;
    try {
        ApplyImageNames(LoadImageNames(*db, jcbh), *m_model);
        const QStringList reportImages = LoadReportImageNames(*db, jcbh);
        if (!reportImages.isEmpty()) {
            // In the order they were chosen; a name matches regardless of case.
            const QHash<QString, QList<int>> byName = RowsByFileName(*m_model);
            QList<int> rows;
            for (const QString &name : reportImages)
                rows += byName.value(name.trimmed().toLower());
            m_model->setAdditive(true);
            m_model->selectRows(rows);
        }
    } catch (const sql::SqlError &e) {
        // An error after the names were applied leaves those names in place and skips the report
        // selection.
        ShowError(sql::FailureText(QStringLiteral("读取图片命名失败！"), e));
    }
}

void ThumbStrip::clearExamination()
{
    hidePreviewPanel();
    // Same reset as loadExamination, without listing any folder.
    FPreviewIndex = -1;
    m_jcbh.clear();
    m_picDir.clear();
    m_model->clear();
    m_model->setAdditive(false);
}

void ThumbStrip::addCapturedImage(const QString &path)
{
    // The setting value "0" puts the capture first; any other value, including an unread empty
    // one, appends it.
    const int pos = FNewestImageFirst == QLatin1String("0") ? 0 : m_model->count();
    m_model->insertItem(pos, path, QFileInfo(path).fileName());
    // Scrolls so the new thumbnail is in view wherever it was inserted.
    scrollTo(m_model->index(pos));
}

void ThumbStrip::appendImage(const QString &path)
{
    m_model->insertItem(m_model->count(), path, QFileInfo(path).fileName());
    scrollTo(m_model->index(m_model->count() - 1));
}

QStringList ThumbStrip::selectedFilesInStripOrder() const
{
    QStringList files;
    for (int row : m_model->selectedRowsInStripOrder())
        files << m_model->filePath(row);
    return files;
}

// ---- settings ------------------------------------------------------------------------------

void ThumbStrip::readSettings()
{
    FPreviewIndex = -1;
    // An absent setting reads as empty, which colorFromNumber turns into white.
    setBackground(colorFromNumber(readSetting(KeyBgColor)));
    readOrderSettings();
}

QString ThumbStrip::readSetting(const QString &name) const
{
    // With no settings store every setting reads as empty and every write reports false.
    return m_context.store ? m_context.store->read(name) : QString();
}

bool ThumbStrip::writeSetting(const QString &name, const QString &value, const QString &desc)
{
    return m_context.store && m_context.store->write(name, value, desc);
}

void ThumbStrip::setBackground(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Window, color);
    setPalette(p);
    // Inside a window that has a style sheet the palette alone no longer reaches the painted
    // list: the sheet's own rule does.
    setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(color.name()));
    // Forces a repaint so the new colour shows at once.
    viewport()->update();
}

QColor ThumbStrip::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void ThumbStrip::mtBgColorClick()
{
    // A cancelled dialog (nullopt) or an invalid colour leaves both the strip and the stored
    // setting unchanged.
    if (!m_chooseColor)
        return;
    const std::optional<QColor> color = m_chooseColor(backgroundColor());
    if (!color || !color->isValid())
        return;
    setBackground(*color);
    // Stored as the 0x00BBGGRR number that readSettings reads back.
    writeSetting(KeyBgColor, QString::number(numberFromColor(*color)), KeyBgColor);
}

void ThumbStrip::mtFixedPreViewClick()
{
    FFixedPreview = mtFixedPreView->isChecked();
}

// ---- image commands ------------------------------------------------------------------------

void ThumbStrip::saveImageNames()
{
    // The file list updates even without a connection; only the names go unsaved then.
    if (sql::Database *db = database())
        SaveImageNames(*db, m_jcbh, *m_model);
    viewport()->update();
    // Every command that saves names therefore leaves nothing selected.
    m_model->deselectAll();
}

void ThumbStrip::mtDelImgClick()
{
    // Nothing selected means nothing to confirm and nothing deleted.
    const int n = m_model->selectedCount();
    if (n == 0)
        return;
    if (AskYesNoCancel(DeleteImagesQuestion(n), ConfirmCaption) != ui::Yes)
        return;
    // rows and paths are parallel lists: paths.at(i) is the file of rows.at(i), which the loop
    // below relies on.
    const QList<int> rows = m_model->selectedRowsInStripOrder();
    QStringList paths;
    for (int row : rows)
        paths << m_model->filePath(row);
    // A thumbnail whose file is still there stays, so the image keeps its name.
    const QStringList kept = DeleteImageFiles(paths);
    const QSet<QString> keptSet(kept.cbegin(), kept.cend());
    QList<int> gone;
    // Only rows whose file really went are removed; e.g. 3 selected with 1 file still locked
    // removes 2 thumbnails.
    for (int i = 0; i < rows.size(); ++i)
        if (!keptSet.contains(paths.at(i)))
            gone << rows.at(i);
    hidePreviewPanel();
    // Row indices shift after removal, so the preview's index is dropped rather than left pointing
    // at another picture.
    FPreviewIndex = -1;
    // The strip stays where the user was looking, however the model reports the removal.
    const int scrolled = verticalScrollBar()->value();
    m_model->removeRowList(gone);
    verticalScrollBar()->setValue(scrolled);
    try {
        // Names are saved after the removal so the stored names follow the thumbnails that remain.
        saveImageNames();
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("保存图片命名失败！"), e));
    }
    // Undeleted files are reported after the save, so the user sees both outcomes.
    if (!kept.isEmpty())
        ShowError(UndeletedImagesMessage(kept));
}

void ThumbStrip::mtImgProcClick()
{
    if (m_model->selectedCount() == 0) {
        ShowInfo(QStringLiteral("请先选择需要处理的图像！"));
        // Clearing here also repaints any leftover selection state before returning.
        m_model->deselectAll();
        return;
    }
    emit imageEditorRequested(selectedFilesInOrder());
    viewport()->update();
}

void ThumbStrip::mtImgFlagClick()
{
    if (m_model->selectedCount() == 0) {
        ShowInfo(QStringLiteral("请选择需要标识的图片。"));
        return;
    }
    try {
        // The picker runs inside the try because loading its name list can raise a database error;
        // a cancelled picker (nullopt) changes nothing.
        const std::optional<QString> name = m_pickName ? m_pickName() : std::nullopt;
        if (!name)
            return;
        const QString caption = name->trimmed();
        QList<std::pair<int, QString>> captions;
        // Every selected picture gets the same trimmed name.
        for (int row : m_model->selectedRowsInStripOrder())
            captions.append({row, caption});
        m_model->setCaptions(captions);
        saveImageNames();
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("保存图片命名失败！"), e));
    }
}

void ThumbStrip::mtDelImgFlagClick()
{
    const int n = m_model->selectedCount();
    if (n == 0) {
        ShowInfo(QStringLiteral("请选择需要取消命名的图片。"));
        return;
    }
    // A single picture is unnamed without asking; only two or more need a confirmation.
    if (n > 1
        && AskYesNoCancel(QStringLiteral("您真的要取消选中的 ") + QString::number(n)
                              + QStringLiteral(" 张图片的命名吗？"),
                          ConfirmCaption)
               != ui::Yes)
        return;
    QList<std::pair<int, QString>> captions;
    for (int row : m_model->selectedRowsInStripOrder())
        captions.append({row, m_model->fileName(row)});
    m_model->setCaptions(captions);
    try {
        saveImageNames();
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("保存图片命名失败！"), e));
    }
}

void ThumbStrip::importImageFiles()
{
    ImageImport import;
    import.jcbh = m_jcbh;
    import.picDir = m_picDir;
    import.root = m_imageRoot;
    import.chooseFiles = [this] { return m_chooseFiles ? m_chooseFiles(m_imageRoot) : QStringList(); };
    import.addThumbnail = [this](const QString &target) {
        // Each imported file is appended as a thumbnail and always reported as added.
        appendImage(target);
        return true;
    };
    // run returns the number of images brought in; the sound plays only when at least one came in.
    if (import.run() > 0)
        emit shutterSoundRequested();
}

void ThumbStrip::mtViewPicClick()
{
    // A negative row means no selected thumbnail, so there is nothing to show.
    const int row = m_model->currentSelectedRow();
    if (row < 0)
        return;
    TFrmImgViewer viewer(window());
    viewer.loadFile(m_model->filePath(row));
    // The viewer runs modally and is destroyed when this method returns.
    viewer.exec();
}

// ---- mouse and keys --------------------------------------------------------------------------

void ThumbStrip::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // The base list view's handler is not called, so pointer moves serve only the hover preview.
    imgEMV1MouseMove(event->position().toPoint());
}

void ThumbStrip::leaveEvent(QEvent *event)
{
    // The base handler runs first, then the preview reacts to the pointer leaving.
    QListView::leaveEvent(event);
    imgEMV1MouseLeave();
}

void ThumbStrip::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens the editor only when exactly one picture is selected.
        if (m_model->selectedCount() == 1)
            mtImgProc->trigger();
        break;
    case Qt::Key_Escape:
        m_model->deselectAll();
        break;
    case Qt::Key_Help:
        // The entry is checkable, so triggering it toggles the hover preview on or off.
        mtShowPreView->trigger();
        break;
    default:
        // No built-in keyboard handling: arrows and the like do nothing here.
        event->ignore();
        // Ignored keys propagate to the parent widget.
        return;
    }
    event->accept();
}

// ---- the hover preview -----------------------------------------------------------------------

void ThumbStrip::setPreviewHost(QWidget *host)
{
    m_previewHost = host;
    // A panel that already exists moves to the new host, at the fixed spot and hidden; one not yet
    // made is created there later.
    if (pnlPreView && host && pnlPreView->parentWidget() != host) {
        pnlPreView->setParent(host);
        pnlPreView->move(120, 135);
        pnlPreView->hide();
    }
}

void ThumbStrip::ensurePreviewPanel()
{
    // Created once and kept; later calls reuse it.
    if (pnlPreView)
        return;
    // Parented to the host, not the strip, so the panel can lie over the rest of the window.
    QWidget *host = m_previewHost ? m_previewHost : window();
    pnlPreView = new QFrame(host);
    pnlPreView->setObjectName(QStringLiteral("pnlPreView"));
    pnlPreView->setAutoFillBackground(true);
    QPalette p = pnlPreView->palette();
    p.setColor(QPalette::Window, Qt::black);
    pnlPreView->setPalette(p);
    auto *layout = new QVBoxLayout(pnlPreView);
    layout->setContentsMargins(0, 0, 0, 0);
    imgPreView = new FittedImageView(pnlPreView);
    imgPreView->setObjectName(QStringLiteral("imgPreView"));
    imgPreView->setBackground(Qt::black);
    layout->addWidget(imgPreView);
    // Clicking the picture closes the preview (imgPreViewClick).
    connect(imgPreView, &FittedImageView::clicked, this, &ThumbStrip::imgPreViewClick);
    pnlPreView->move(120, 135);
    pnlPreView->hide();
}

void ThumbStrip::hidePreviewPanel()
{
    // A picture still being decoded would show the panel again after it was hidden.
    m_previewLoader->cancel();
    if (pnlPreView)
        pnlPreView->hide();
}

bool ThumbStrip::previewVisible() const
{
    return pnlPreView && !pnlPreView->isHidden();
}

QSize ThumbStrip::previewPanelSize() const
{
    return pnlPreView ? pnlPreView->size() : QSize();
}

void ThumbStrip::hidePreview()
{
    // A fixed preview stays open when the pointer moves elsewhere.
    if (!FFixedPreview)
        hidePreviewPanel();
}

void ThumbStrip::imgEMV1MouseMove(const QPoint &pos)
{
    // With the preview turned off, the pointer only ever hides it.
    if (!mtShowPreView->isChecked()) {
        hidePreviewPanel();
        return;
    }
    if (m_model->count() == 0)
        return;
    const int row = indexAt(pos).row();
    // Moving within the thumbnail already previewed, or over empty space, starts no new decode.
    if (row < 0 || row == FPreviewIndex)
        return;
    ensurePreviewPanel();
    // Set before the decode starts, so previewLoaded can reject results for any other thumbnail.
    FPreviewIndex = row;
    // Decoded off the UI thread: the pointer keeps moving smoothly over the strip, and a newer
    // thumbnail under it supersedes this one.
    m_previewLoader->load(m_model->filePath(row), previewTarget());
}

QSize ThumbStrip::previewTarget() const
{
    // The panel is at most 640 wide; a narrower picture keeps its own height, which the window
    // around the panel bounds.
    const QWidget *host = m_previewHost ? m_previewHost : window();
    // Example: a 900-pixel-high host gives a 640×900 target, a 300-pixel one 640×480.
    return QSize(MaxPreviewSize.width(), std::max(MaxPreviewSize.height(), host->height()));
}

void ThumbStrip::previewLoaded(const AsyncImageLoader::Result &result)
{
    // Drops a result when the pointer has since moved to another thumbnail or the preview was
    // reset.
    if (FPreviewIndex < 0 || result.path != m_model->filePath(FPreviewIndex))
        return;
    // A picture that could not be decoded hides the panel instead of showing an empty frame.
    if (result.image.isNull() || !result.originalSize.isValid()) {
        hidePreviewPanel();
        return;
    }
    const QSize size = PreviewPanelSize(result.originalSize);
    pnlPreView->resize(size);
    imgPreView->setImage(result.image);
    pnlPreView->show();
    // Raised so it lies above the host's other children.
    pnlPreView->raise();
}

void ThumbStrip::imgEMV1MouseLeave()
{
    if (!FFixedPreview)
        hidePreviewPanel();
    // The video controls are asked to show on every leave, even when a fixed preview stays open.
    emit videoControlShowRequested();
}

void ThumbStrip::imgPreViewClick()
{
    hidePreviewPanel();
    emit videoControlShowRequested();
}
