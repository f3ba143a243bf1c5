#pragma once

#include "workstation/reports/Vocabulary.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTextEdit;
class TFrmModClassEditor;
class TFrmModEditor;
class TFrmModWordEditor;

namespace sql {
class Database;
}

// What a vocabulary screen works on: the database, the three editors shared by both screens and
// the report editors it inserts into.
struct VocabularyContext
{
    sql::Database *db = nullptr;
    TFrmModClassEditor *classEditor = nullptr;
    TFrmModWordEditor *wordEditor = nullptr;
    TFrmModEditor *templateEditor = nullptr;
    std::function<QTextEdit *()> findingsEditor;
    std::function<QTextEdit *()> diagnosisEditor;
    std::function<QTextEdit *()> currentEditor;
    // The input method the screens switch to when activated.
    std::function<QString()> favorIME;
};

// The body both vocabulary screens share: search, the class, template and term lists with their
// maintenance menus, the template's texts, and applying a template or a term to the report.
class TModListBody final : public QWidget
{
    Q_OBJECT
public:
    enum class Shape { Wide, Narrow };
    TModListBody(const VocabularyContext &context, Shape shape, QWidget *parent);

    // Re-reads the classes and keeps the current one where it still exists.
    void reload();
    int classCount() const { return int(m_classes.size()); }
    int currentClassId() const;
    const VocabularyTemplate *currentTemplate() const;
    const VocabularyTerm *currentTerm() const;
    bool selectClass(int row);
    void selectTemplate(int row);
    void selectTerm(int row);

    // The commands; each one the menus and buttons run.
    void search();
    bool applyTemplate();
    bool applyTerm();
    void addClass();
    void editClass();
    void deleteClass();
    void addTemplate();
    void editTemplate();
    void deleteTemplate();
    void addTerm();
    void editTerm();
    void deleteTerm();

    QLineEdit *EdtName = nullptr;
    QPushButton *btnSearch = nullptr, *btnApplyMod = nullptr, *btnApplyWord = nullptr;
    QPushButton *btnClose = nullptr;
    QTableWidget *dbgClass = nullptr, *dbgMod = nullptr, *dbgWord = nullptr;
    QPlainTextEdit *dbmmCSSJ = nullptr, *dbmmCSYJ = nullptr;
    QLabel *lbEmptyHint = nullptr;
    QMenu *ppmClass = nullptr, *ppmMod = nullptr, *ppmWord = nullptr;
    QTabWidget *pcLists = nullptr; // the narrow shape's pages; null in the wide one

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A template or a term went into the report.
    void applied();
    void closeRequested();
    void currentTemplateChanged();

private:
    void buildMenus();
    void layoutWide();
    void layoutNarrow();
    void showClasses(int keepClassId);
    void placeEmptyHint();
    void showTemplates(qint64 keepSID = 0);
    void showTerms(qint64 keepSID = 0);
    void showTemplateTexts();
    bool editTemplateWith(VocabularyTemplate t, bool isNew);
    template <typename Fn>
    bool guarded(Fn &&fn);

    VocabularyContext m_ctx;
    QString m_filter;
    QList<VocabularyClass> m_classes;
    QList<VocabularyTemplate> m_templates;
    QList<VocabularyTerm> m_terms;
};

// "诊断词库维护与使用": the modal vocabulary screen.
class TFrmModList final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmModList(const VocabularyContext &context, QWidget *parent = nullptr);
    // Re-reads the classes and shows the screen modally.
    int showModal();
    TModListBody *body = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::function<QString()> m_favorIME;
};

// The floating vocabulary window: the same body, narrow, staying open beside the main window.
class TFrmFloatModList final : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmFloatModList(const VocabularyContext &context, const QString &pictureFolder,
                              QWidget *parent = nullptr);
    // Where it was when last hidden.
    std::function<void(QPoint)> onHidden;

    TModListBody *body = nullptr;
    QLabel *img1 = nullptr;
    QMenu *ppmImg = nullptr;
    QAction *miBestFit = nullptr, *miFullView = nullptr, *miExport = nullptr;

    void exportPicture();
    QString currentPicturePath() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showPicture();
    std::function<QString()> m_favorIME;
    QString m_folder;
    QPixmap m_picture;
};
