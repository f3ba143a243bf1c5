/*
 * A dialog for picking a disease-class name for pictures, which also adds and deletes names in the
 * dictionary through the database it was built with. PickDiseaseName loads the dictionary's items,
 * reuses the dialog registered in FrmImgFlag or builds a temporary one, and runs it modally
 * through pickName. pickName returns the trimmed name typed or picked, or nothing when the dialog
 * is closed another way.
 */
#include "workstation/imaging/UImgFlag.h"
#include "ui_UImgFlag.h"

#include "common/Dictionaries.h"
#include "common/Helpers.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "platform/ui/MessageService.h"
#include "common/imaging/ImageNaming.h"

#include <QApplication>
#include <QScreen>

// The one dialog PickDiseaseName reuses; set by the first dialog constructed and cleared when that
// dialog is destroyed.
TFrmImgFlag *FrmImgFlag = nullptr;

TFrmImgFlag::TFrmImgFlag(sql::Database *db, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmImgFlag>()), m_db(db)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmImgFlag"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Two columns of names, 15 pixels high.
    ui->lbImgFlag->setFlow(QListView::TopToBottom);
    ui->lbImgFlag->setWrapping(true);
    ui->lbImgFlag->setResizeMode(QListView::Adjust);
    ui->lbImgFlag->setUniformItemSizes(true);
    // Column width is half the list's width less 10, so with top-to-bottom flow and wrapping the
    // names fill two columns.
    ui->lbImgFlag->setGridSize(QSize(ui->lbImgFlag->width() / 2 - 10, 15));
    // Both buttons stay disabled until their field holds non-blank text.
    ui->sbUse->setEnabled(false);
    ui->sbAdd->setEnabled(false);

    connect(ui->EdtImgFlag, &QLineEdit::textChanged, this,
            [this](const QString &text) { ui->sbUse->setEnabled(!text.trimmed().isEmpty()); });
    connect(ui->EdtNewFlag, &QLineEdit::textChanged, this,
            [this](const QString &text) { ui->sbAdd->setEnabled(!text.trimmed().isEmpty()); });
    // Return presses the button only when it is enabled, so a blank field does nothing.
    connect(ui->EdtImgFlag, &QLineEdit::returnPressed, this, [this] {
        if (ui->sbUse->isEnabled())
            ui->sbUse->click();
    });
    connect(ui->EdtNewFlag, &QLineEdit::returnPressed, this, [this] {
        if (ui->sbAdd->isEnabled())
            ui->sbAdd->click();
    });
    connect(ui->lbImgFlag, &QListWidget::itemClicked, this, &TFrmImgFlag::lbImgFlagClick);
    // A double-click copies the name into the field and uses it at once.
    connect(ui->lbImgFlag, &QListWidget::itemDoubleClicked, this, [this] {
        lbImgFlagClick();
        if (ui->sbUse->isEnabled())
            ui->sbUse->click();
    });
    connect(ui->sbUse, &QPushButton::clicked, this, &TFrmImgFlag::sbUseClick);
    connect(ui->sbAdd, &QPushButton::clicked, this, &TFrmImgFlag::sbAddClick);
    connect(ui->sbDelFlag, &QPushButton::clicked, this, &TFrmImgFlag::sbDelFlagClick);
    connect(ui->sbExit, &QPushButton::clicked, this, &QDialog::reject);

    // A later dialog does not replace the registered one.
    if (!FrmImgFlag)
        FrmImgFlag = this;
}

TFrmImgFlag::~TFrmImgFlag()
{
    if (FrmImgFlag == this)
        FrmImgFlag = nullptr;
}

void TFrmImgFlag::setItems(const QStringList &items)
{
    m_items = items;
    ui->lbImgFlag->clear();
    ui->lbImgFlag->addItems(items);
}

QString TFrmImgFlag::chosenName() const
{
    return ui->EdtImgFlag->text().trimmed();
}

std::optional<QString> TFrmImgFlag::pickName(const QString &caption, const QStringList &items)
{
    setWindowTitle(caption);
    setItems(items);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return chosenName();
}

void TFrmImgFlag::showEvent(QShowEvent *event)
{
    // Cleared on each showing, so a reused dialog never offers the previous name.
    ui->EdtImgFlag->clear();
    ui->EdtImgFlag->setFocus();
    // Centred on the window that opened it.
    if (const QWidget *owner = parentWidget() ? parentWidget() : QApplication::activeWindow();
        owner && owner != this)
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TFrmImgFlag::sbUseClick()
{
    // A blank name keeps the dialog open.
    if (!chosenName().isEmpty())
        accept();
}

void TFrmImgFlag::lbImgFlagClick()
{
    if (const QListWidgetItem *item = ui->lbImgFlag->currentItem())
        ui->EdtImgFlag->setText(item->text());
}

void TFrmImgFlag::sbAddClick()
{
    if (!m_db)
        return;
    try {
        // On success the list shows the last entry of m_items, so AddDiseaseClass is relied on to
        // append the new name there when it returns true.
        if (AddDiseaseClass(*m_db, m_items, ui->EdtNewFlag->text()))
            ui->lbImgFlag->addItem(m_items.last());
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("增加疾病分类失败！"), e));
    }
}

void TFrmImgFlag::sbDelFlagClick()
{
    const int row = ui->lbImgFlag->currentRow();
    if (row < 0 || !m_db)
        return;
    // The list row and m_items are parallel: row n of the list is m_items[n].
    const QString name = ui->lbImgFlag->item(row)->text().trimmed();
    if (AskYesNoCancel(QStringLiteral("您真的要删除当前所选的疾病分类名称吗？\r\r疾病分类名称：") + name,
                       QStringLiteral("请您确认"))
        != ::ui::Yes)
        return;
    try {
        // The database row goes first; if that fails, the list and m_items stay as they were.
        RemoveDiseaseClass(*m_db, name);
        delete ui->lbImgFlag->takeItem(row);
        // The size check keeps an out-of-step m_items from being indexed past its end.
        if (row < m_items.size())
            m_items.removeAt(row);
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(QStringLiteral("删除疾病分类失败！"), e));
    }
}

std::optional<QString> PickDiseaseName(const QString &caption, sql::Database *db)
{
    // Owns a dialog made just for this call; it is destroyed on return and clears FrmImgFlag with
    // it.
    std::unique_ptr<TFrmImgFlag> passing;
    TFrmImgFlag *dialog = FrmImgFlag;
    if (!dialog) {
        // A temporary dialog adds and deletes names through the db passed here; a reused one keeps
        // the connection it was built with.
        passing = std::make_unique<TFrmImgFlag>(db, QApplication::activeWindow());
        dialog = passing.get();
    }
    QStringList items;
    if (db && db->isOpen())
        items = LoadDictItems(*db, QString::fromUtf8(DiseaseClassDict));
    return dialog->pickName(caption, items);
}
