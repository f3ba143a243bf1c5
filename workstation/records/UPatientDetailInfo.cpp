/*
 * Edits the detail row of one examination in PatientInfo. Each showing reads the row whose jcbh
 * comes from the exam-number source, fills the line edits, memos and photo, and remembers that
 * jcbh in m_jcbh. Save, photo load and photo delete write back to that row only while m_jcbh is
 * set, and closing the dialog clears it. Save updates the text and amount columns together. The
 * photo path is written separately by storePhoto as soon as a picture is loaded or deleted,
 * whether or not the user later saves or cancels.
 */
#include "workstation/records/UPatientDetailInfo.h"

#include "common/Helpers.h"
#include "common/imaging/FittedImageView.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
TFrmPatientDetailInfo *FrmPatientDetailInfo = nullptr;

namespace {

// Amounts are stored as numbers; a whole number is shown without a decimal part.
QString amountText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    // A whole value such as 12.0 prints as "12", while 12.5 prints with two decimals as "12.50". A
    // null value gives an empty text, not "0".
    const double d = v.toDouble();
    return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'f', 2);
}

// The photo at no more than twice the box's size; a file that cannot be read (or claims an absurd
// size) shows nothing.
QImage loadPhoto(const QString &path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Width times height is multiplied in 64 bits because a large header can pass the int range.
    // An invalid size, or more than 100 million pixels, yields a null image.
    if (!full.isValid() || qint64(full.width()) * full.height() > 100'000'000)
        return {};
    const QSize bound = box * 2;
    if (full.width() > bound.width() || full.height() > bound.height())
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

TFrmPatientDetailInfo::TFrmPatientDetailInfo(sql::Database &db, QWidget *parent)
    : QDialog(parent), m_db(db)
{
    FrmPatientDetailInfo = this;
    setObjectName(QStringLiteral("FrmPatientDetailInfo"));
    setWindowTitle(QStringLiteral("患者详细资料"));

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    EdtLXDZ = edit("EdtLXDZ");
    EdtLXDH = edit("EdtLXDH");
    EdtYZBM = edit("EdtYZBM");
    EdtZZYS = edit("EdtZZYS");
    EdtYSK = edit("EdtYSK");
    EdtSJK = edit("EdtSJK");

    auto *contact = new QFormLayout;
    contact->addRow(QStringLiteral("家庭住址："), EdtLXDZ);
    contact->addRow(QStringLiteral("联系电话："), EdtLXDH);
    contact->addRow(QStringLiteral("邮编："), EdtYZBM);
    contact->addRow(QStringLiteral("转诊医生："), EdtZZYS);

    auto memoGroup = [this](const QString &caption, QPlainTextEdit *&memo, const char *name) {
        auto *box = new QGroupBox(caption, this);
        memo = new QPlainTextEdit(box);
        memo->setObjectName(QLatin1String(name));
        (new QVBoxLayout(box))->addWidget(memo);
        return box;
    };
    QGroupBox *gbZS = memoGroup(QStringLiteral("患者主诉(&Z)"), mmZS, "mmZS");
    QGroupBox *gbBLZD = memoGroup(QStringLiteral("病理诊断(&B)"), mmBLZD, "mmBLZD");

    auto *gbPay = new QGroupBox(QStringLiteral("付款情况(&F)"), this);
    auto *pay = new QFormLayout(gbPay);
    pay->addRow(QStringLiteral("应收款："), EdtYSK);
    pay->addRow(QStringLiteral("实付款："), EdtSJK);

    auto *gbPhoto = new QGroupBox(QStringLiteral("患者照片(&P)"), this);
    imgenPhoto = new FittedImageView(gbPhoto);
    imgenPhoto->setObjectName(QStringLiteral("imgenPhoto"));
    imgenPhoto->setMinimumSize(200, 220);
    imgenPhoto->setBackground(Qt::white);
    sbLoadImg = new QPushButton(QStringLiteral("调入图片(&L)"), gbPhoto);
    sbLoadImg->setObjectName(QStringLiteral("sbLoadImg"));
    sbDelImg = new QPushButton(QStringLiteral("删除图片(&D)"), gbPhoto);
    sbDelImg->setObjectName(QStringLiteral("sbDelImg"));
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(sbLoadImg);
    photoButtons->addWidget(sbDelImg);
    auto *photoLayout = new QVBoxLayout(gbPhoto);
    photoLayout->addWidget(imgenPhoto, 1);
    photoLayout->addLayout(photoButtons);

    sbSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    sbSave->setObjectName(QStringLiteral("sbSave"));
    sbCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sbSave);
    buttons->addWidget(sbCancel);

    auto *leftColumn = new QVBoxLayout;
    leftColumn->addLayout(contact);
    leftColumn->addWidget(gbZS, 1);
    leftColumn->addWidget(gbPay);
    leftColumn->addWidget(gbBLZD, 1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(leftColumn, 3);
    columns->addWidget(gbPhoto, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    resize(680, 520);

    // A focused field takes the tooltip colour, so the operator sees where typing goes.
    const QString focusColour = QToolTip::palette().color(QPalette::ToolTipBase).name();
    setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit { background: white; }"
                                 "QLineEdit:focus, QPlainTextEdit:focus { background: %1; }")
                      .arg(focusColour));
    // Only the line edits get the filter, so Enter still breaks lines in the two memos.
    for (QLineEdit *e : edits())
        e->installEventFilter(this);

    connect(sbSave, &QPushButton::clicked, this, &TFrmPatientDetailInfo::sbSaveClick);
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbLoadImg, &QPushButton::clicked, this, &TFrmPatientDetailInfo::sbLoadImgClick);
    connect(sbDelImg, &QPushButton::clicked, this, &TFrmPatientDetailInfo::sbDelImgClick);
    // Once the dialog has closed m_jcbh is empty, so a later Save or photo click writes nothing.
    connect(this, &QDialog::finished, this, [this] { m_jcbh.clear(); });
}

TFrmPatientDetailInfo::~TFrmPatientDetailInfo()
{
    // Another instance may have replaced the global since, so it is cleared only if it is still
    // this one.
    if (FrmPatientDetailInfo == this)
        FrmPatientDetailInfo = nullptr;
}

QList<QLineEdit *> TFrmPatientDetailInfo::edits() const
{
    return {EdtLXDZ, EdtLXDH, EdtYZBM, EdtZZYS, EdtYSK, EdtSJK};
}

bool TFrmPatientDetailInfo::FormShow()
{
    // The previous row's number, path and picture are cleared first, so a failed read shows
    // nothing of the earlier patient.
    m_jcbh.clear();
    m_photoPath.clear();
    imgenPhoto->setImage(QImage());
    // Without a source the number is empty and the read fails.
    const QString jcbh = m_examNo ? m_examNo().trimmed() : QString();
    if (jcbh.isEmpty())
        return false;
    sql::ResultSet rows;
    try {
        rows = m_db.select(QStringLiteral("SELECT lxdz, lxdh, yzbm, zzys, brzs, ysk, sjk, blzd, "
                                          "aphoto FROM PatientInfo WHERE jcbh = ?"),
                           {jcbh});
    } catch (const sql::SqlError &) {
        // A database error is treated like a missing row, and the screen closes.
        return false;
    }
    if (rows.isEmpty())
        return false;
    // m_jcbh is set only once the row exists. The save and photo slots depend on it.
    m_jcbh = jcbh;
    auto text = [&rows](const char *column) { return rows.value(0, QLatin1String(column)).toString(); };
    EdtLXDZ->setText(text("lxdz"));
    EdtLXDH->setText(text("lxdh"));
    EdtYZBM->setText(text("yzbm"));
    EdtZZYS->setText(text("zzys"));
    mmZS->setPlainText(text("brzs"));
    mmBLZD->setPlainText(text("blzd"));
    EdtYSK->setText(amountText(rows.value(0, QStringLiteral("ysk"))));
    EdtSJK->setText(amountText(rows.value(0, QStringLiteral("sjk"))));
    m_photoPath = text("aphoto");
    // A stored path to a file that no longer exists leaves the picture empty, while m_photoPath
    // keeps the stored text.
    if (!m_photoPath.isEmpty() && QFileInfo::exists(m_photoPath))
        imgenPhoto->setImage(loadPhoto(m_photoPath, imgenPhoto->size()));
    return true;
}

void TFrmPatientDetailInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FormShow())
        QTimer::singleShot(0, this, &QDialog::reject);
}

void TFrmPatientDetailInfo::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each activation switches to the preferred input method when a source for it is set.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && favorIME)
        ActivateFavorIME(favorIME());
}

bool TFrmPatientDetailInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return, Enter and Down move focus to the next field and are consumed, so the field never
        // receives them.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmPatientDetailInfo::sbSaveClick()
{
    // Amounts are trimmed in place, so what is checked and stored matches what the user then sees.
    EdtYSK->setText(EdtYSK->text().trimmed());
    EdtSJK->setText(EdtSJK->text().trimmed());
    // Both amounts must pass IsIntegerText. On failure focus goes to the receivable field, even
    // when only the paid amount is wrong.
    if (!IsIntegerText(EdtYSK->text()) || !IsIntegerText(EdtSJK->text())) {
        ShowError(QStringLiteral("请输入正确的应收款、实交款！"));
        EdtYSK->setFocus();
        return;
    }
    if (m_jcbh.isEmpty())
        return;
    try {
        // The statement rewrites all eight columns of the row at once. Each amount is stored as a
        // 64-bit integer parsed from its trimmed text.
        const int changed = m_db.execute(
            QStringLiteral("UPDATE PatientInfo SET lxdz = ?, lxdh = ?, yzbm = ?, zzys = ?, brzs = ?, "
                           "blzd = ?, ysk = ?, sjk = ? WHERE jcbh = ?"),
            {EdtLXDZ->text(), EdtLXDH->text(), EdtYZBM->text(), EdtZZYS->text(),
             mmZS->toPlainText(), mmBLZD->toPlainText(), EdtYSK->text().toLongLong(),
             EdtSJK->text().toLongLong(), m_jcbh});
        // A row deleted meanwhile is no save.
        if (changed != 1)
            throw sql::SqlError(QStringLiteral("no row"));
    } catch (const sql::SqlError &) {
        // Any SQL error, including a missing row, shows the same retry message and keeps the
        // dialog open with the edits intact.
        ShowInfo(QStringLiteral("患者信息保存失败，请您修改后重试！"));
        return;
    }
    accept();
}

void TFrmPatientDetailInfo::storePhoto(const QString &path)
{
    const int changed = m_db.execute(QStringLiteral("UPDATE PatientInfo SET aphoto = ? WHERE jcbh = ?"),
                                     {path.isEmpty() ? QVariant(QString()) : QVariant(path), m_jcbh});
    // m_photoPath changes only after exactly one row was updated, so on failure it still holds the
    // previously stored path.
    if (changed != 1)
        throw sql::SqlError(QStringLiteral("no row"));
    m_photoPath = path;
}

void TFrmPatientDetailInfo::sbLoadImgClick()
{
    const QString file = m_choosePhoto
                             ? m_choosePhoto()
                             : QFileDialog::getOpenFileName(this, QStringLiteral("请您选择需导入的图像"),
                                                            QString(),
                                                            QStringLiteral("图像文件 (*.jpg *.jpeg *.bmp *.png)"));
    // A cancelled chooser, or no open row, stops before anything is shown or written.
    if (file.isEmpty() || m_jcbh.isEmpty())
        return;
    try {
        // The picture is displayed before the path is stored. When storing fails the new picture
        // stays on screen, while m_photoPath keeps the old path.
        imgenPhoto->setImage(loadPhoto(file, imgenPhoto->size()));
        storePhoto(file);
    } catch (const sql::SqlError &) {
        ShowInfo(QStringLiteral("调入患者图片失败！"));
    }
}

void TFrmPatientDetailInfo::sbDelImgClick()
{
    // There is nothing to delete without a stored path.
    if (m_photoPath.isEmpty() || m_jcbh.isEmpty())
        return;
    // Only an answer of Yes goes on; No and Cancel both leave the photo as it is.
    if (AskYesNoCancel(QStringLiteral("您真的删除患者的照片吗？"), QStringLiteral("请您确认")) != ui::Yes)
        return;
    // The display is cleared before the database write, so it stays empty even if clearing aphoto
    // fails.
    imgenPhoto->setImage(QImage());
    try {
        storePhoto(QString());
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("删除患者照片失败！"), e));
    }
}
