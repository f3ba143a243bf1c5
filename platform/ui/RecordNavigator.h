#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

class QPushButton;
class QTableView;

namespace sql {
class EditableTableModel;
}

namespace ui {

// The row of record buttons under a maintenance grid: move, add, delete, edit, post, cancel and
// refresh the record of an EditableTableModel. The buttons follow the model's state (post and
// cancel only while a record is edited, and so on). Bound to a table view, it keeps the view's
// current row and the model's current row in step; a move the model refuses (a record that cannot
// be posted) puts the view back. It asks nothing itself: confirmations are the model's hooks.
class RecordNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button {
        First,
        Prior,
        Next,
        Last,
        Insert,
        Delete,
        Edit,
        Post,
        Cancel,
        Refresh,
        ButtonCount
    };

    explicit RecordNavigator(QWidget *parent = nullptr);

    // The ten captions in button order.
    void setCaptions(const QStringList &captions);
    // The captions every maintenance screen gives its navigator: "第一条" … "刷新".
    static const QStringList &standardCaptions();
    // Sets up a grid for record editing: whole rows selected one at a time, a narrow record
    // indicator column.
    static void prepareGrid(QTableView *view);
    void setHints(const QStringList &hints);
    void setModel(sql::EditableTableModel *model);
    // Shows the model in the view (when it shows another) and follows its current row.
    void setView(QTableView *view);

    QPushButton *button(Button which) const { return m_buttons.at(which); }
    // Does what pressing the button does.
    void click(Button which);

signals:
    // After a button's action has run (whether or not it succeeded).
    void clicked(ui::RecordNavigator::Button which);
    // A database failure the model had no handler for.
    void failed(const QString &message);

private:
    void updateButtons();
    void syncViewToModel(int row);
    void syncModelToView(int row);
    void commitOpenEditor();

    std::array<QPushButton *, ButtonCount> m_buttons{};
    sql::EditableTableModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    bool m_syncing = false;
};

} // namespace ui
