#pragma once

#include <QDialog>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class FittedImageView;
namespace sql {
class Database;
}

// "患者详细资料": contact data, complaint, pathology, payments and the photo of the examination
// shown on the main window. Lives as long as the program; each showing reads the row afresh.
class TFrmPatientDetailInfo final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPatientDetailInfo(sql::Database &db, QWidget *parent = nullptr);
    ~TFrmPatientDetailInfo() override;
    // The input method switched to when the screen is activated.
    std::function<QString()> favorIME;

    // The number of the examination on the main window (empty when none is open).
    void setExamNumberSource(std::function<QString()> source) { m_examNo = std::move(source); }
    // The picture-open dialog; returns the chosen file or an empty text.
    void setPhotoChooser(std::function<QString()> chooser) { m_choosePhoto = std::move(chooser); }

    // Reads the row into the controls; false (and the screen closes) when there is no number or
    // no row.
    bool FormShow();
    QString photoPath() const { return m_photoPath; }

    QLineEdit *EdtLXDZ = nullptr, *EdtLXDH = nullptr, *EdtYZBM = nullptr, *EdtZZYS = nullptr;
    QLineEdit *EdtYSK = nullptr, *EdtSJK = nullptr;
    QPlainTextEdit *mmZS = nullptr, *mmBLZD = nullptr;
    FittedImageView *imgenPhoto = nullptr;
    QPushButton *sbLoadImg = nullptr, *sbDelImg = nullptr, *sbSave = nullptr, *sbCancel = nullptr;

public slots:
    void sbSaveClick();
    void sbLoadImgClick();
    void sbDelImgClick();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void storePhoto(const QString &path);
    QList<QLineEdit *> edits() const;

    sql::Database &m_db;
    std::function<QString()> m_examNo;
    std::function<QString()> m_choosePhoto;
    QString m_jcbh;        // the row shown; empty when none
    QString m_photoPath;   // the stored aphoto
};

extern TFrmPatientDetailInfo *FrmPatientDetailInfo;
