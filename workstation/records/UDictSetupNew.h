#pragma once

#include "workstation/records/DictScreen.h"

class QPushButton;

// "系统字典维护": the entries of the fixed dictionaries, one dictionary at a time, with the
// default entry of each. Created once and shown modally on demand.
class TFrmDictSetupNew : public DictScreen
{
    Q_OBJECT
public:
    explicit TFrmDictSetupNew(sql::Database &db, QWidget *parent = nullptr);

    // Starts on the first page with no dictionary open and shows the screen modally.
    int showModalForDict();

    // Opens the dictionary at this position of the list (after asking about an unsaved edit).
    // False when the user chose to stay on the current one.
    bool selectDictionary(int index);

    QPushButton *btnSetDefault = nullptr;
    QPushButton *btnClearDefault = nullptr;

public slots:
    void lbDictNameClick();
    void btnSetDefaultClick();
    void btnClearDefaultClick();

protected:
    sql::EditableTableModel::PostDecision beforePost(sql::EditableTableModel &m) override;

private:
    void reloadKeepingRow();

    int m_dictIndex = -1;
    QStringList m_departments;
};

extern TFrmDictSetupNew *FrmDictSetupNew;
