#pragma once

#include <QWidget>

// The application's main form: the program ends when it closes.
class TFrmLogin : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmLogin(QWidget *parent = nullptr);

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern TFrmLogin *FrmLogin;
