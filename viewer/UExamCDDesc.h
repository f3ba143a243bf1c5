#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
namespace ui {
class GradientPanel;
}

// The CD's description (ExamCDDesc.ini beside the viewer), shown before the first examination.
class TFrmExamCDDesc final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmExamCDDesc(QWidget *parent = nullptr);

    // Fills the memo from the file: its lines, "non-existent" or "unreadable" texts.
    void FormShow();

    ui::GradientPanel *xpPanel1 = nullptr;
    QPlainTextEdit *mmDesc = nullptr;
    QWidget *xpPanel2 = nullptr;
    QPushButton *sbOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The description file's path and its text: GB18030 (the CD export writes it so), at most
// MaxDescriptionBytes read. Nothing when the file cannot be read.
inline constexpr qint64 MaxDescriptionBytes = 1 << 20;
QString CDDescriptionPath();
std::optional<QString> ReadCDDescription(const QString &path);
