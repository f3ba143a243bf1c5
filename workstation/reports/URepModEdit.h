#pragma once

#include "platform/report/DesignerWindow.h"
#include "platform/sql/ResultSet.h"

#include <QDialog>

#include <functional>

class QPushButton;
namespace ui {
class RadioGroup;
}

// The kinds of template the dialog's buttons open.
enum class RepModButton { Plain, Annotated, Named, NamedAnnotated };
// FTemplateMode: 0 A4, 1 B5, 2 Word.
enum RepModMode { RepModA4 = 0, RepModB5 = 1, RepModWord = 2 };

// The template file a button opens for an image count: RepMod/ + prefix + count + extension;
// "" for a button that opens nothing in that mode.
QString RepModTemplateFileName(int mode, RepModButton button, int count);
// Whether a button is enabled with list item `index` chosen (-1: none) in `mode`.
bool RepModButtonEnabled(int mode, RepModButton button, int index);

// What the dialog needs from the program.
struct RepModEditContext
{
    QString appDir;
    // The designer's hooks (field list, dialogs, preview); the dialog fills in nothing of them.
    report::DesignerHooks designer;
};

// The designer's hooks as the workstation uses them: the print row's fields, file dialogs, the
// program's message boxes, and a preview on lastRow (the last print row; a sample row when it is
// empty).
report::DesignerHooks WorkstationDesignerHooks(QWidget *parent, const QString &repModDir,
                                               std::function<sql::ResultSet()> lastRow);

// "报表模板编辑": chooses a template by image count and kind and opens it in the designer (A4 and
// B5) or in the desktop's word processor (Word).
class TFrmRepModEdit final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmRepModEdit(RepModEditContext context, QWidget *parent = nullptr);

    int FTemplateMode = RepModA4;
    // Sets the mode and the caption of the template list, as the launching commands do.
    void setMode(int mode, const QString &caption);

    ui::RadioGroup *rgModName = nullptr;
    QPushButton *sbEdit = nullptr, *sbEditFlagMod = nullptr, *sbEditTipMod = nullptr,
                *sbEditTipFlagMod = nullptr, *sbExit = nullptr;

public slots:
    void rgModNameClick();
    void sbEditClick();
    void sbEditFlagModClick();
    void sbEditTipModClick();
    void sbEditTipFlagModClick();

private:
    void openTemplate(RepModButton button);
    void openWordTemplate();
    QPushButton *button(RepModButton which) const;

    RepModEditContext m_context;
};
