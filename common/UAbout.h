#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The maker's contacts both programs' About boxes give.
inline constexpr char MakerWeb[] = "网址：https://www.tessaly.example";
inline constexpr char MakerMail[] = "邮箱：support@tessaly.example";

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

    // The colour of the box's lines.
    static constexpr QColor TextGrey = QColor(0x50, 0x50, 0x50);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr;
    QPushButton *sbOK = nullptr;

protected:
    // Esc and the close box give the OK result, as the button does.
    void reject() override { QDialog::accept(); }
};
