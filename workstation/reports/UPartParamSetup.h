#pragma once

#include "workstation/records/DictScreen.h"

#include <functional>
#include <optional>

class QPushButton;

namespace ui {
class RadioGroup;
}

// "分部位（检查项目）诊断词库维护": the phrases of each examination item, for the findings or for
// the conclusion, on the frame of the dictionary screen. Items are added and deleted here; their
// phrases are edited in the grid. Made for each use.
class TFrmPartParamSetup : public DictScreen
{
    Q_OBJECT
public:
    explicit TFrmPartParamSetup(sql::Database &db, QWidget *parent = nullptr);

    QPushButton *btnAddItem = nullptr;
    QPushButton *btnDeleteItem = nullptr;
    ui::RadioGroup *rgType = nullptr;

    // The kind the radio group selects, as ParamType stores it.
    QString currentKind() const;
    // The item chosen in the list; empty when none is.
    QString selectedItem() const;

    // Asks for a new item's name; nullopt when cancelled. A test answers in place of the dialog.
    std::function<std::optional<QString>()> askItemName;

public slots:
    void lbDictNameClick();
    void rgTypeClick();
    void btnAddItemClick();
    void btnDeleteItemClick();

protected:
    sql::EditableTableModel::PostDecision beforePost(sql::EditableTableModel &m) override;

private:
    // Opens the phrases of the chosen item and kind; false when nothing was opened.
    bool openPhrases();
    // Reads the items again; no list stays open.
    void loadItems();

    QString m_openItem;
    int m_openKind = 0;
};
