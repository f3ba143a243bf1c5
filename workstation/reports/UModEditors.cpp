/*
 * Three modal editors for the diagnosis vocabulary: one for a disease-class name, one for a term,
 * and one for a template with findings, diagnosis and a case picture. Each editor enables OK only
 * while its text passes a static check, and it runs that check again after exec returns. Each one
 * also switches to the favourite input method when it becomes active. The template editor must be
 * driven in order: prepare fills it, run shows it, and settlePictures then deletes the picture
 * files that no longer belong to the template. Loaded pictures are copied into the folder at once,
 * so deciding which files to remove waits until the caller knows whether the template was stored.
 */
#include "workstation/reports/UModEditors.h"

#include "common/Helpers.h"
#include "platform/ui/MessageService.h"
#include "workstation/reports/Vocabulary.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Appends a right-aligned OK/Cancel row to layout and hands both buttons back through the
// reference parameters. OK calls accept and Cancel calls reject, so exec() returns Accepted
// through the OK button.
void addOkCancel(QDialog *dialog, QBoxLayout *layout, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("确定(&O)"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel = new QPushButton(QStringLiteral("取消(&C)"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// True when the trimmed text has 1 to limit characters; whitespace alone counts as empty. Example
// with limit 5: "  abc " trims to 3 characters and passes, "      " trims to empty and fails, and
// "abcdef" fails on length.
bool withinLimit(const QString &text, int limit)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t.size() <= limit;
}

// Acts only on an activation change that leaves w active, so losing activation never switches the
// input method. An unset favorIME does nothing.
void switchInputMethodOnActivation(QWidget *w, QEvent *event, const std::function<QString()> &favorIME)
{
    if (event->type() == QEvent::ActivationChange && w->isActiveWindow() && favorIME)
        ActivateFavorIME(favorIME());
}

} // namespace

// The name box is capped at ClassNameMaxLength, so typing cannot exceed what nameAcceptable
// allows. OK is the default button, and updateOK re-evaluates it on every edit.
TFrmModClassEditor::TFrmModClassEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmModClassEditor"));
    setWindowTitle(QStringLiteral("疾病分类编辑器"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("疾病分类名称(&N)："), this);
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setMaxLength(ClassNameMaxLength);
    EdtName->setMinimumWidth(320);
    label->setBuddy(EdtName);
    layout->addWidget(label);
    layout->addWidget(EdtName);
    addOkCancel(this, layout, btnOK, btnCancel);
    btnOK->setDefault(true);
    connect(EdtName, &QLineEdit::textChanged, this, &TFrmModClassEditor::updateOK);
}

bool TFrmModClassEditor::nameAcceptable(const QString &text)
{
    return withinLimit(text, ClassNameMaxLength);
}

void TFrmModClassEditor::updateOK()
{
    btnOK->setEnabled(nameAcceptable(EdtName->text()));
}

// Starts from the given name and runs the dialog modally. The name is checked again after exec, so
// an accept with an empty or too-long name still returns false. On false, name is left as it was
// passed in.
bool TFrmModClassEditor::editName(QString &name)
{
    EdtName->setText(name);
    updateOK();
    EdtName->setFocus();
    if (exec() != QDialog::Accepted || !nameAcceptable(EdtName->text()))
        return false;
    name = EdtName->text().trimmed();
    return true;
}

// The base class handles the event first; the input-method switch reacts only to activation.
void TFrmModClassEditor::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    switchInputMethodOnActivation(this, event, favorIME);
}

// The term box is multi-line and has no built-in length cap, unlike the class editor's line edit.
// textChanged enforces TermMaxLength instead.
TFrmModWordEditor::TFrmModWordEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmModWordEditor"));
    setWindowTitle(QStringLiteral("术语编辑器"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("术语内容(&N)："), this);
    mmSY = new QPlainTextEdit(this);
    mmSY->setObjectName(QStringLiteral("mmSY"));
    mmSY->setMinimumSize(380, 110);
    label->setBuddy(mmSY);
    layout->addWidget(label);
    layout->addWidget(mmSY);
    addOkCancel(this, layout, btnOK, btnCancel);
    connect(mmSY, &QPlainTextEdit::textChanged, this, &TFrmModWordEditor::textChanged);
}

bool TFrmModWordEditor::wordAcceptable(const QString &text)
{
    return withinLimit(text, TermMaxLength);
}

void TFrmModWordEditor::textChanged()
{
    // The box stops at the column's length, as a typed or pasted term longer than that could
    // not be stored.
    const QString text = mmSY->toPlainText();
    // The signal blocker keeps setPlainText from re-entering this slot. The cursor is put at the
    // end so typing continues after the cut text.
    if (text.size() > TermMaxLength) {
        QSignalBlocker block(mmSY);
        mmSY->setPlainText(text.left(TermMaxLength));
        mmSY->moveCursor(QTextCursor::End);
    }
    btnOK->setEnabled(wordAcceptable(mmSY->toPlainText()));
}

// Fills the box through textChanged, which cuts the term to TermMaxLength and sets OK before the
// dialog opens. On Cancel or an unacceptable term, word keeps its old value.
bool TFrmModWordEditor::editWord(QString &word)
{
    mmSY->setPlainText(word);
    textChanged();
    mmSY->setFocus();
    if (exec() != QDialog::Accepted || !wordAcceptable(mmSY->toPlainText()))
        return false;
    word = mmSY->toPlainText().trimmed();
    return true;
}

void TFrmModWordEditor::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    switchInputMethodOnActivation(this, event, favorIME);
}

// The texts group takes the left side with stretch 3, and the picture group with OK/Cancel takes
// the right with stretch 2. pnlPreView is a plain child label at the editor's top-left corner,
// hidden until the mouse moves over the small picture. Mouse tracking on both labels and on the
// editor delivers move events without a button pressed, which the preview's show and hide logic
// needs.
TFrmModEditor::TFrmModEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmModEditor"));
    setWindowTitle(QStringLiteral("模板内容编辑器"));
    resize(896, 511);
    auto *layout = new QHBoxLayout(this);

    auto *content = new QGroupBox(QStringLiteral("模板内容(&D)"), this);
    auto *grid = new QGridLayout(content);
    lbModClass = new QLabel(content);
    lbModClass->setObjectName(QStringLiteral("lbModClass"));
    EdtModName = new QLineEdit(content);
    EdtModName->setObjectName(QStringLiteral("EdtModName"));
    EdtModName->setMaxLength(TemplateNameMaxLength);
    mmCSSJ = new QPlainTextEdit(content);
    mmCSSJ->setObjectName(QStringLiteral("mmCSSJ"));
    mmCSYJ = new QPlainTextEdit(content);
    mmCSYJ->setObjectName(QStringLiteral("mmCSYJ"));
    auto *cssjLabel = new QLabel(QStringLiteral("影像所见(&J)："), content);
    cssjLabel->setBuddy(mmCSSJ);
    auto *csyjLabel = new QLabel(QStringLiteral("影像诊断(&Y)："), content);
    csyjLabel->setBuddy(mmCSYJ);
    grid->addWidget(new QLabel(QStringLiteral("模板所属类别："), content), 0, 0);
    grid->addWidget(lbModClass, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("疾病名称："), content), 1, 0);
    grid->addWidget(EdtModName, 1, 1);
    grid->addWidget(cssjLabel, 2, 0, 1, 2);
    grid->addWidget(mmCSSJ, 3, 0, 1, 2);
    grid->addWidget(csyjLabel, 4, 0, 1, 2);
    grid->addWidget(mmCSYJ, 5, 0, 1, 2);
    grid->setRowStretch(3, 3);
    grid->setRowStretch(5, 2);
    layout->addWidget(content, 3);

    auto *right = new QVBoxLayout;
    auto *pictureBox = new QGroupBox(QStringLiteral("病例图片"), this);
    auto *pictureLayout = new QVBoxLayout(pictureBox);
    imgEPhoto = new QLabel(pictureBox);
    imgEPhoto->setObjectName(QStringLiteral("imgEPhoto"));
    imgEPhoto->setAlignment(Qt::AlignCenter);
    imgEPhoto->setMinimumSize(260, 260);
    imgEPhoto->setFrameShape(QFrame::StyledPanel);
    pictureLayout->addWidget(imgEPhoto, 1);
    auto *pictureButtons = new QHBoxLayout;
    btnLoadPic = new QPushButton(QStringLiteral("载入图片(&L)"), pictureBox);
    btnLoadPic->setObjectName(QStringLiteral("btnLoadPic"));
    btnDelPic = new QPushButton(QStringLiteral("删除图片(&D)"), pictureBox);
    btnDelPic->setObjectName(QStringLiteral("btnDelPic"));
    pictureButtons->addWidget(btnLoadPic);
    pictureButtons->addWidget(btnDelPic);
    pictureLayout->addLayout(pictureButtons);
    right->addWidget(pictureBox, 1);
    addOkCancel(this, right, btnOK, btnCancel);
    layout->addLayout(right, 2);

    pnlPreView = new QLabel(this);
    pnlPreView->setObjectName(QStringLiteral("pnlPreView"));
    pnlPreView->setFrameShape(QFrame::Box);
    pnlPreView->move(0, 0);
    pnlPreView->hide();
    pnlPreView->setMouseTracking(true);
    pnlPreView->installEventFilter(this);
    imgEPhoto->setMouseTracking(true);
    imgEPhoto->installEventFilter(this);
    setMouseTracking(true);

    // Any change to the name or either text recomputes OK.
    connect(EdtModName, &QLineEdit::textChanged, this, &TFrmModEditor::updateOK);
    connect(mmCSSJ, &QPlainTextEdit::textChanged, this, &TFrmModEditor::updateOK);
    connect(mmCSYJ, &QPlainTextEdit::textChanged, this, &TFrmModEditor::updateOK);
    connect(btnLoadPic, &QPushButton::clicked, this, &TFrmModEditor::loadPictureClick);
    connect(btnDelPic, &QPushButton::clicked, this, &TFrmModEditor::deletePictureClick);
}

// The name must pass the length check. Findings and diagnosis only need some non-blank text and
// have no length limit here.
bool TFrmModEditor::contentAcceptable(const QString &name, const QString &findings,
                                      const QString &diagnosis)
{
    return withinLimit(name, TemplateNameMaxLength) && !findings.trimmed().isEmpty() &&
           !diagnosis.trimmed().isEmpty();
}

QString TFrmModEditor::modName() const
{
    return EdtModName->text().trimmed();
}

QString TFrmModEditor::findings() const
{
    return mmCSSJ->toPlainText();
}

QString TFrmModEditor::diagnosis() const
{
    return mmCSYJ->toPlainText();
}

// Delete Picture stays enabled as long as a picture name is set, even if its file failed to load.
void TFrmModEditor::updateOK()
{
    btnOK->setEnabled(contentAcceptable(EdtModName->text(), findings(), diagnosis()));
    btnDelPic->setEnabled(!FPhotoFileName.isEmpty());
}

// Resets the per-use state: m_original records the template's stored picture for settlePictures,
// and the list of copies starts empty. The picture is loaded only later, in showEvent. Setting the
// texts can fire updateOK, so OK is disabled afterwards. showEvent then calls updateOK, so on
// showing, OK matches the content.
void TFrmModEditor::prepare(const QString &className, const QString &name, const QString &findings,
                            const QString &diagnosis, const QString &photo)
{
    lbModClass->setText(className);
    EdtModName->setText(name);
    mmCSSJ->setPlainText(findings);
    mmCSYJ->setPlainText(diagnosis);
    FPhotoFileName = photo;
    m_original = photo;
    m_copies.clear();
    m_picture = QPixmap();
    imgEPhoto->clear();
    btnOK->setEnabled(false);
    btnDelPic->setEnabled(!photo.isEmpty());
    EdtModName->setFocus();
}

int TFrmModEditor::run()
{
    return exec();
}

// Loads the picture named in FPhotoFileName from the folder. If the name resolves to no path or
// the file fails to load, a message is shown, the view stays empty and the name is kept.
void TFrmModEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FPhotoFileName.isEmpty()) {
        const QString path = vocabulary::photoPath(m_folder, FPhotoFileName);
        if (path.isEmpty() || !m_picture.load(path))
            ShowInfo(QStringLiteral("载入模板图片文件失败！"));
        showPicture();
    }
    // "存" hands the report texts to the next template editor shown.
    if (!DraftModText.isEmpty())
        mmCSSJ->setPlainText(DraftModText);
    if (!DraftModZD.isEmpty())
        mmCSYJ->setPlainText(DraftModZD);
    // Cleared so each draft fills only one showing of the editor.
    DraftModText.clear();
    DraftModZD.clear();
    updateOK();
}

// Refits the picture to the label's new size.
void TFrmModEditor::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    showPicture();
}

void TFrmModEditor::showPicture()
{
    if (m_picture.isNull()) {
        imgEPhoto->clear();
        return;
    }
    // contentsRect keeps the picture inside the frame. Example: a 200×150 picture in a 260×260 box
    // is shown as is, while an 800×600 picture becomes 260×195.
    const QSize box = imgEPhoto->contentsRect().size();
    // Fitted and shrunk into the box, never enlarged.
    if (m_picture.width() <= box.width() && m_picture.height() <= box.height())
        imgEPhoto->setPixmap(m_picture);
    else
        imgEPhoto->setPixmap(m_picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The filter offers JPEG files only. An empty name means the user cancelled, and nothing changes.
void TFrmModEditor::loadPictureClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("请您选择需导入的图像"),
                                                      QString(),
                                                      QStringLiteral("JPEG/JPG图片 (*.jpg *.jpeg)"));
    if (!file.isEmpty())
        loadPictureFrom(file);
}

// The file is loaded into a local pixmap first, so a bad file leaves the current picture
// untouched. The copy's name comes from vocabulary::freePhotoName, seeded with the current time to
// the second. The name is added to m_copies so settlePictures can remove the copy if the template
// is not stored or another picture replaces it. The previous picture file is not touched here.
bool TFrmModEditor::loadPictureFrom(const QString &file)
{
    QPixmap picture;
    if (!picture.load(file)) {
        ShowInfo(QStringLiteral("载入图片文件失败！"));
        return false;
    }
    // Creates the folder if it is missing, so the first picture can be copied.
    QDir().mkpath(m_folder);
    const QString name = vocabulary::freePhotoName(
        m_folder, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    const QString target = QDir(m_folder).filePath(name);
    // QFile::copy also fails when the target already exists; the message shows the target path.
    if (!QFile::copy(file, target)) {
        ShowError(QStringLiteral("复制病例图片失败！") + QStringLiteral("\r\r") + target);
        return false;
    }
    m_copies.append(name);
    FPhotoFileName = name;
    m_picture = picture;
    showPicture();
    updateOK();
    return true;
}

// Only Yes goes on; No and Cancel keep the picture.
void TFrmModEditor::deletePictureClick()
{
    if (FPhotoFileName.isEmpty())
        return;
    if (AskYesNoCancel(QStringLiteral("您真的要删除当前病例图片吗？"), QStringLiteral("请您确认")) != ui::Yes)
        return;
    dropPicture();
}

// Only forgets the picture. The file stays on disk until settlePictures(true), so a later Cancel
// still keeps it.
void TFrmModEditor::dropPicture()
{
    FPhotoFileName.clear();
    m_picture = QPixmap();
    imgEPhoto->clear();
    updateOK();
}

// The candidates for removal are this use's copies, plus the template's original picture when it
// was stored; the name the stored template now uses is skipped. Example: original a, copies b and
// c, final c. Stored removes b and a and keeps c; not stored removes b and c and keeps a. If
// nothing was loaded and a is kept, stored removes nothing.
void TFrmModEditor::settlePictures(bool stored)
{
    QStringList unused = m_copies;
    if (stored)
        unused.append(m_original);
    for (const QString &name : unused) {
        if (stored && name == FPhotoFileName)
            continue;
        const QString path = vocabulary::photoPath(m_folder, name);
        if (!path.isEmpty())
            QFile::remove(path);
    }
    m_copies.clear();
    // m_original follows the stored name, so a second call treats it as the template's own
    // picture.
    m_original = stored ? FPhotoFileName : m_original;
}

// Each move over the small view records its point in editor coordinates. The first move while the
// preview is hidden shows it at full size over the editor. The event is consumed either way.
bool TFrmModEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == imgEPhoto) {
        if (event->type() == QEvent::MouseMove) {
            m_lastViewPoint = imgEPhoto->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint());
            if (!FPhotoFileName.isEmpty() && !m_picture.isNull() && pnlPreView->isHidden()) {
                pnlPreView->setPixmap(m_picture);
                pnlPreView->resize(m_picture.size());
                pnlPreView->raise();
                pnlPreView->show();
            }
            return true; // not the background's move, which hides the preview
        } else if (event->type() == QEvent::Leave) {
            // The enlarged picture may come up over the small view: that is no leaving.
            if (!pnlPreView->isVisible() || !pnlPreView->geometry().contains(m_lastViewPoint))
                pnlPreView->hide();
        }
    } else if (watched == pnlPreView && event->type() == QEvent::Leave) {
        // Leaving the preview itself always hides it.
        pnlPreView->hide();
    } else if (watched == pnlPreView && event->type() == QEvent::MouseMove) {
        // Over the left part of the enlarged picture the user is on the texts, not the view.
        if (static_cast<QMouseEvent *>(event)->position().x() <= 600)
            pnlPreView->hide();
        // Moves over the preview are consumed, so the editor's own mouseMoveEvent does not hide
        // it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Any move that reaches the editor's own area, outside both labels, hides the preview.
void TFrmModEditor::mouseMoveEvent(QMouseEvent *event)
{
    pnlPreView->hide();
    QDialog::mouseMoveEvent(event);
}

void TFrmModEditor::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    switchInputMethodOnActivation(this, event, favorIME);
}
