#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The texts of the About box; each program passes its own.
struct AboutTexts
{
    QString programTitle;  // the window caption follows "关于"
    QString titleLine;     // the program's title with its version
    QString versionLine;   // begins "版本号："
    QString notice;        // rights notice
    QString serviceLine;
    QString web;           // contacts; an empty one is not shown
    QString mail;
};

// The About box both programs show: a picture, the program's lines greyed, and "确定(&O)".
class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(const AboutTexts &texts, QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr;
    QPushButton *sbOK = nullptr;

protected:
    // Esc and the close box give the OK result, as the button does.
    void reject() override { QDialog::accept(); }
};
