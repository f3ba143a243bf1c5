#pragma once

#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerDocument.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolBar;
class QTreeWidget;

namespace report {

// What the designer needs from the program: the fields of the data source, the file dialogs and
// message boxes (so a test can answer them), and the preview on real data.
struct DesignerHooks
{
    QList<DesignerField> fields;
    QString folder; // where the file dialogs start
    std::function<QString(const QString &folder)> chooseOpenFile;
    std::function<QString(const QString &suggested)> chooseSaveFile;
    std::function<QByteArray()> choosePicture; // a picture file's bytes, empty when cancelled
    std::function<void(const QString &text)> showError;
    // "Save the changes?": 1 yes, 0 no, -1 cancel.
    std::function<int(const QString &text)> askSave;
    // Prepares the template on the program's data and shows it.
    std::function<void(const ReportTemplate &tpl, const QString &title)> preview;
};

// The report template designer: a palette of objects, the page with its bands, the field list,
// a property sheet, alignment, zoom, grid snapping, undo, page settings, and new, open, save,
// save as and preview. Saves through TemplateFile, so what it saves prints through the engine.
class DesignerWindow final : public QDialog
{
    Q_OBJECT
public:
    explicit DesignerWindow(DesignerHooks hooks, QWidget *parent = nullptr);

    // Starts on this template; path is where "save" writes (empty: "save" asks for a name).
    // modified marks a template that is not on disk yet.
    void setTemplate(const ReportTemplate &tpl, const QString &path, bool modified = false);
    DesignerDocument *document() const { return m_doc; }
    DesignerCanvas *canvas() const { return m_canvas; }

    // The commands, also run by the tool bar.
    void newTemplate();
    bool openTemplate();
    bool save();
    bool saveAs();
    void preview();

    // Blank page of a new template: A4, a title, the master data and a footer.
    static ReportTemplate blankTemplate();

    QAction *action(const QString &objectName) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buildToolBars(QToolBar *main, QToolBar *palette);
    QWidget *buildFieldList();
    QWidget *buildProperties();
    void refreshProperties();
    // field: the text field being typed in, whose keystrokes merge into one undo step.
    void applyProperties(const QString &field);
    void insertField(const DesignerField &field);
    void editPage();
    void fitWidth();
    void updateTitle();
    bool maybeSave();
    bool writeTo(const QString &path);

    DesignerHooks m_hooks;
    DesignerDocument *m_doc;
    DesignerCanvas *m_canvas;
    QScrollArea *m_scroll = nullptr;
    QTreeWidget *m_fields = nullptr;
    QList<QAction *> m_toolActions;
    bool m_refreshing = false;
    bool m_autoFit = true;

    // The property sheet.
    QFormLayout *m_form = nullptr;
    QLabel *m_kindLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QComboBox *m_column = nullptr, *m_valueColumn = nullptr;
    QLineEdit *m_chartTitle = nullptr;
    QComboBox *m_chartKind = nullptr, *m_fit = nullptr, *m_hAlign = nullptr, *m_vAlign = nullptr;
    QFontComboBox *m_fontFamily = nullptr;
    QDoubleSpinBox *m_fontSize = nullptr, *m_frameWidth = nullptr, *m_bandHeight = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr, *m_wrap = nullptr,
              *m_grow = nullptr, *m_frame = nullptr;
    QLineEdit *m_format = nullptr;
    QWidget *m_pictureButtons = nullptr;
};

} // namespace report
