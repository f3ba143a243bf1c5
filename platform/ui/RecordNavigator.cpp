/*
 * Drives an EditableTableModel from a row of ten buttons and keeps a QTableView's current row in
 * step with the model's. A button press, by mouse or by click(), first commits any open grid
 * editor and runs the matching model call. It turns an SqlError into a failed() message, then
 * re-enables the buttons from the model's state and emits clicked(). Model signals refresh the
 * buttons and move the view, the view's row changes move the model, and m_syncing stops each
 * direction from echoing back. setModel and setView may come in either order; binding happens once
 * both are set.
 */
#include "platform/ui/RecordNavigator.h"

#include "platform/sql/EditableTableModel.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

namespace ui {

namespace {

// Object names in Button order. The first caption is the name without its "nb" prefix ("nbFirst"
// shows "First") until setCaptions replaces it.
constexpr const char *ButtonNames[RecordNavigator::ButtonCount] = {
    "nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
    "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};

// A push button that may shrink to its caption. The style's usual floor for a captioned button
// (80 px) makes a row of ten wider than a 1024-pixel screen leaves beside the list it serves; the
// caption itself is never cut.
class NavigatorButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize minimumSizeHint() const override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        // The minimum width is the caption's width plus twice the button margin and frame width,
        // capped at sizeHint's width. Say the caption is 40 px, the margin 6 and the frame 2: the
        // minimum is 56 unless the hint is narrower.
        const int margins = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) +
                                 style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this));
        const QSize hint = sizeHint();
        return {qMin(hint.width(), fontMetrics().horizontalAdvance(text()) + margins), hint.height()};
    }
};

} // namespace

RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new NavigatorButton(QString::fromLatin1(ButtonNames[i]).mid(2), this);
        b->setObjectName(QString::fromLatin1(ButtonNames[i]));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Clicking takes the focus, so a grid editor still open hands its text over first.
        b->setFocusPolicy(Qt::StrongFocus);
        // A focused button does not become a dialog's default and take Enter.
        b->setAutoDefault(false);
        layout->addWidget(b);
        m_buttons[i] = b;
        // A press goes through click(), the same path code uses.
        connect(b, &QPushButton::clicked, this, [this, i] { click(Button(i)); });
    }
    // With no model yet, every button starts disabled.
    updateButtons();
}

void RecordNavigator::setCaptions(const QStringList &captions)
{
    // Extra captions are ignored, and a shorter list leaves the remaining buttons' texts as they
    // were.
    for (int i = 0; i < ButtonCount && i < captions.size(); ++i)
        m_buttons[i]->setText(captions.at(i));
}

const QStringList &RecordNavigator::standardCaptions()
{
    static const QStringList captions = {QStringLiteral("第一条"), QStringLiteral("上一条"),
                                         QStringLiteral("下一条"), QStringLiteral("最后一条"),
                                         QStringLiteral("增加"),   QStringLiteral("删除"),
                                         QStringLiteral("修改"),   QStringLiteral("确定"),
                                         QStringLiteral("取消"),   QStringLiteral("刷新")};
    return captions;
}

void RecordNavigator::prepareGrid(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setFixedWidth(22);
}

void RecordNavigator::setHints(const QStringList &hints)
{
    for (int i = 0; i < ButtonCount && i < hints.size(); ++i)
        m_buttons[i]->setToolTip(hints.at(i));
}

void RecordNavigator::setModel(sql::EditableTableModel *model)
{
    // Drops every connection from the previous model, so it no longer drives the buttons or the
    // view.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &sql::EditableTableModel::stateChanged, this,
                &RecordNavigator::updateButtons);
        connect(m_model, &sql::EditableTableModel::currentRowChanged, this, [this](int row) {
            syncViewToModel(row);
            updateButtons();
        });
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &RecordNavigator::updateButtons);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RecordNavigator::updateButtons);
        connect(m_model, &QAbstractItemModel::modelReset, this, &RecordNavigator::updateButtons);
    }
    // Rebinding the view puts the new model into it and reconnects its selection.
    if (m_view)
        setView(m_view);
    updateButtons();
}

void RecordNavigator::setView(QTableView *view)
{
    m_view = view;
    if (!m_view || !m_model)
        return;
    if (m_view->model() != m_model)
        m_view->setModel(m_model);
    // Removes an earlier connection from this selection model, so repeated calls do not run the
    // slot twice.
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { syncModelToView(current.row()); });
    syncViewToModel(m_model->currentRow());
}

void RecordNavigator::syncViewToModel(int row)
{
    if (!m_view || m_syncing || !m_view->selectionModel())
        return;
    // Nothing moves for a negative row, a model without columns, or a view already on that row.
    if (row < 0 || m_model->columnCount() == 0 || m_view->currentIndex().row() == row)
        return;
    // Keeps the view's column but steps right past hidden columns, stopping at the last column:
    // with column 0 hidden and column 1 shown, the view lands on column 1.
    int column = qMax(m_view->currentIndex().column(), 0);
    while (column < m_model->columnCount() - 1 && m_view->isColumnHidden(column))
        ++column;
    // While set, the selection change this causes is not passed back to the model by
    // syncModelToView.
    m_syncing = true;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, column),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    m_syncing = false;
}

void RecordNavigator::syncModelToView(int row)
{
    if (m_syncing || !m_model || row < 0 || row == m_model->currentRow())
        return;
    bool moved = false;
    try {
        moved = m_model->setCurrentRow(row);
    } catch (const sql::SqlError &e) {
        emit failed(sql::FailureText(QStringLiteral("操作没有完成！"), e));
    }
    // When the model refuses the move or throws, the view is put back on the model's current row.
    if (!moved)
        syncViewToModel(m_model->currentRow());
}

void RecordNavigator::commitOpenEditor()
{
    if (!m_view)
        return;
    QWidget *editor = QApplication::focusWidget();
    // A focused widget inside the view, other than the view itself, is taken as an open editor.
    // commitData is invoked by name to write its text into the model.
    if (editor && editor != m_view && m_view->isAncestorOf(editor))
        QMetaObject::invokeMethod(m_view, "commitData", Qt::DirectConnection,
                                  Q_ARG(QWidget *, editor));
}

void RecordNavigator::click(Button which)
{
    if (!m_model)
        return;
    // Committing first means, for example, that Post saves text still being typed in the grid.
    commitOpenEditor();
    try {
        switch (which) {
        case First:
            m_model->first();
            break;
        case Prior:
            m_model->prior();
            break;
        case Next:
            m_model->next();
            break;
        case Last:
            m_model->last();
            break;
        case Insert:
            m_model->insert();
            break;
        case Delete:
            m_model->remove();
            break;
        case Edit:
            m_model->edit();
            break;
        case Post:
            m_model->post();
            break;
        case Cancel:
            m_model->cancel();
            break;
        case Refresh:
            m_model->refresh();
            break;
        case ButtonCount:
            break;
        }
    } catch (const sql::SqlError &e) {
        // Delete, Post and Refresh each get their own lead text; every other button shares the
        // generic one.
        const QString lead = which == Delete    ? QStringLiteral("删除记录失败！")
                             : which == Post    ? QStringLiteral("保存记录失败！")
                             : which == Refresh ? QStringLiteral("刷新资料失败！")
                                                : QStringLiteral("操作没有完成！");
        emit failed(sql::FailureText(lead, e));
    }
    // Buttons are updated and clicked() is emitted after a failure too.
    updateButtons();
    emit clicked(which);
}

void RecordNavigator::updateButtons()
{
    const bool active = m_model && m_model->isActive();
    const bool editing = active && m_model->isEditing();
    // Without a model, or with an inactive model, every button is disabled. First and Prior stay
    // off on the first row, and Next and Last on the last.
    const bool rows = active && !m_model->isEmpty();
    m_buttons[First]->setEnabled(rows && !m_model->isFirst());
    m_buttons[Prior]->setEnabled(rows && !m_model->isFirst());
    m_buttons[Next]->setEnabled(rows && !m_model->isLast());
    m_buttons[Last]->setEnabled(rows && !m_model->isLast());
    m_buttons[Insert]->setEnabled(active);
    m_buttons[Delete]->setEnabled(rows);
    // Edit is off while editing; Post and Cancel are on only while editing.
    m_buttons[Edit]->setEnabled(rows && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(active);
}

} // namespace ui
