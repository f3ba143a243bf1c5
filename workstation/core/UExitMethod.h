#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The exit dialog: four ways out, each explained while the pointer rests on it.
class TFrmExitMethod : public QDialog
{
    Q_OBJECT
public:
    // backupAvailable: "备份后退出" can run (otherwise it is offered disabled).
    explicit TFrmExitMethod(bool backupAvailable, QWidget *parent = nullptr);

    int result() const { return m_result; }
    static QString explanation(int tag);
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sbExit1Click(int tag);
    void showExplanation(int tag);

    int m_result = 4;
    QPlainTextEdit *mmInfo = nullptr;
    QList<QPushButton *> m_buttons;
};

// Shows the dialog modally and returns 1..4 (4 when cancelled or closed).
int ShowExitMethodDialog(bool backupAvailable, QWidget *parent = nullptr);
