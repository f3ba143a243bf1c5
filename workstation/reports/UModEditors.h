#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "疾病分类编辑器": the name of a class of disease.
class TFrmModClassEditor final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmModClassEditor(QWidget *parent = nullptr);
    // Shows the editor with a name; true on OK, with the trimmed name in name.
    bool editName(QString &name);
    // OK needs a name of 1 to 50 characters after trimming.
    static bool nameAcceptable(const QString &text);

    // The input method switched to when the editor is activated.
    std::function<QString()> favorIME;

    QLineEdit *EdtName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateOK();
};

// "术语编辑器": one term of a class.
class TFrmModWordEditor final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmModWordEditor(QWidget *parent = nullptr);
    bool editWord(QString &word);
    static bool wordAcceptable(const QString &text);

    std::function<QString()> favorIME;

    QPlainTextEdit *mmSY = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void textChanged();
};

// "模板内容编辑器": a template's name, findings and diagnosis texts and its case picture in the
// template-picture folder. A picture loaded here is copied into the folder at once under a name
// no other file has; which files stay is settled when the caller has stored the template or
// given up (settlePictures), so Cancel never loses the picture the template had.
class TFrmModEditor final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmModEditor(QWidget *parent = nullptr);

    std::function<QString()> favorIME;

    void setPictureFolder(const QString &folder) { m_folder = folder; }
    QString pictureFolder() const { return m_folder; }

    // Fills the boxes for one use of the editor; OK starts disabled and the name box focused.
    void prepare(const QString &className, const QString &name, const QString &findings,
                 const QString &diagnosis, const QString &photo);
    // Shows the editor modally; QDialog::Accepted on OK.
    int run();
    // After run: stored is whether the template was written with photoFileName(). Removes the
    // pictures that no longer belong to it: on success the replaced or deleted old picture and
    // copies not kept; otherwise only the copies made during this use.
    void settlePictures(bool stored);

    // Copies a picture file into the folder and shows it; false (with a message) on failure.
    bool loadPictureFrom(const QString &file);
    // Drops the picture from the template (the file goes when the template is stored).
    void dropPicture();
    static bool contentAcceptable(const QString &name, const QString &findings,
                                  const QString &diagnosis);

    QString photoFileName() const { return FPhotoFileName; }
    QString modName() const;
    QString findings() const;
    QString diagnosis() const;

    QLabel *lbModClass = nullptr;
    QLineEdit *EdtModName = nullptr;
    QPlainTextEdit *mmCSSJ = nullptr;
    QPlainTextEdit *mmCSYJ = nullptr;
    QLabel *imgEPhoto = nullptr;
    QPushButton *btnLoadPic = nullptr;
    QPushButton *btnDelPic = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    // The picture at full size over the editor while the mouse is on the small view.
    QLabel *pnlPreView = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateOK();
    void showPicture();
    void loadPictureClick();
    void deletePictureClick();

    QString m_folder;
    QString FPhotoFileName;
    QString m_original;
    QStringList m_copies;
    QPixmap m_picture;
    QPoint m_lastViewPoint; // where the mouse last was on the small view, editor coordinates
};
