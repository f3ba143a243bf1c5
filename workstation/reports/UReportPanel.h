#pragma once

#include "common/ReportText.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTextEdit;
class QToolButton;

namespace sql {
class Database;
}
namespace Ui {
class TReportPanel;
}

// The report area of the main window: the findings, diagnosis and advice editors on a page
// control switched by three buttons, with the font tools, the blank and symbol buttons, the
// clipboard menu and the list of common advice. Inserts and font commands go to the editor that
// last had the focus (FCurrentReportEdit), whatever widget holds the focus now.
class TReportPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit TReportPanel(QWidget *parent = nullptr);
    ~TReportPanel() override;

    QTextEdit *reCSSJ() const;
    QTextEdit *reCSYJ() const;
    QTextEdit *reJianYi() const;
    // The editor that last had the focus; the findings editor at start. Never null.
    QTextEdit *currentReportEdit() const { return FCurrentReportEdit; }
    // The page shown: 0 findings, 1 diagnosis, 2 advice.
    int currentPage() const;

    // The context menu of the findings and diagnosis editors. The vocabulary adds its class
    // submenus at the top of it; the fixed items stay below.
    QMenu *popMMod() const { return m_popMMod; }

    // Fills the advice list from the dictionary "建议". Database errors reach the caller.
    void loadAdviceItems(sql::Database &db);

    // Text changes count as changes of the examination only while one is open.
    void setExamOpen(bool open) { m_examOpen = open; }
    bool examOpen() const { return m_examOpen; }

    // Where the favourite input method's name is read when an editor gains the focus.
    void setFavorIMESource(std::function<QString()> source) { m_favorIME = std::move(source); }

    // The five report columns as the editors stand.
    ReportTexts reportTexts() const;
    // Shows stored texts; replacing them is no change of the examination, so changed() stays
    // silent. The caller sets the save mark afterwards.
    void loadReportTexts(const QString &cssj, const QString &csyj, const QString &jianYi);
    void clearReportTexts() { loadReportTexts({}, {}, {}); }

    // Replaces the selection of the current editor with plain text.
    void insertIntoCurrent(const QString &text);

signals:
    // A report text changed while an examination is open: the save command becomes available.
    void changed();
    // "诊断词库(&Z) - 快捷键F7" of the context menu.
    void vocabularyRequested();
    // "存": save the findings and diagnosis as a new vocabulary template.
    void saveAsTemplateRequested();

public slots:
    void reCSSJEnter();
    void reCSYJEnter();
    void reJianYiEnter();
    void xpPC1Change(int page);
    void sbCSSJClick();
    void sbCSYJClick();
    void sbJianYiClick();
    void reCSSJChange();
    void miSelAllClick();
    void miCopyClick();
    void miCutClick();
    void miPasteClick();
    void miDeleteClick();
    void popMModPopup();
    void sbBlankClick();
    void sbFHClick(const QString &symbol);
    void scmbFontNameChange(const QString &name);
    void scmbFontSizeChange(const QString &size);
    void sbFSBoldClick();
    void sbFSItalicClick();
    void sbFSUnderLineClick();
    void pnlFontColorMouseDown();
    void sbGoNextClick();
    void scmbJianYiChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSymbolButtons();
    void flowSymbolButtons();
    void buildContextMenu();
    void setupEditor(QTextEdit *editor, const QColor &background);
    void editorEntered(QTextEdit *editor);
    void showPage(int page);
    void setSwatchColor(const QColor &color);
    // Puts the advice box's text into the advice editor: over what the box put there with the
    // keystroke before, while the editor has not changed since, else at the editor's selection.
    void putAdviceText(const QString &text);
    QTextEdit *editorOfPage(int page) const;

    std::unique_ptr<Ui::TReportPanel> ui;
    QTextEdit *FCurrentReportEdit = nullptr;
    QList<QToolButton *> m_symbolButtons; // the blank first, then the symbols
    int m_symbolRows = 0;
    QMenu *m_popMMod = nullptr;
    QAction *miSelAll = nullptr;
    QAction *miCopy = nullptr;
    QAction *miCut = nullptr;
    QAction *miPaste = nullptr;
    QAction *miDelete = nullptr;
    QAction *miZDCK = nullptr;
    QColor m_fontColor = Qt::black;
    bool m_examOpen = false;
    bool m_loading = false;
    // What the advice box's typing last put into the advice editor: where it starts, how long it
    // is, and the editor's revision just after (start -1: nothing is being typed).
    struct AdviceTyping
    {
        int start = -1;
        int length = 0;
        int revision = -1;
    } m_adviceTyping;
    std::function<QString()> m_favorIME;
};
