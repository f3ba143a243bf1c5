#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TFrmMain;

// The logged-in user changes his own password: the old one is checked against the stored hash,
// the new one typed twice.
class TFrmChgPWD : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmChgPWD(TFrmMain *main);

    QLineEdit *EdtUserName = nullptr;
    QLineEdit *EdtPWD = nullptr;
    QLineEdit *EdtPWD1 = nullptr;
    QLineEdit *EdtPWD2 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnOKClick();
    void EdtUserNameChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFrmMain *m_main;
};
