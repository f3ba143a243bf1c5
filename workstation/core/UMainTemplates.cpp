// The main window's template editor commands: "A4模板设计", "B5模板设计" and "Word模板编辑".

#include "workstation/core/UMain.h"

#include "common/AppPaths.h"
#include "workstation/reports/URepModEdit.h"

#include <QPushButton>
#include <QToolButton>

// The three buttons open the same editor; only the mode and the list caption differ.
void TFrmMain::assembleTemplateDesign()
{
    connect(mxbA4ModEdit, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons5Click);
    connect(mxb16KtModEdit, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons6Click);
    connect(mxbWordModEdit, &QToolButton::clicked, this, &TFrmMain::mobMenuHeaders3Buttons7Click);
}

// A fresh context and a modal dialog are made on each call. The designer's lambda reads
// m_lastPrintRow at the moment the designer asks, not at the click.
void TFrmMain::runTemplateEditor(int mode, const QString &caption)
{
    RepModEditContext context;
    context.appDir = AppDir();
    context.designer = WorkstationDesignerHooks(this, AppPath(QStringLiteral("RepMod")),
                                                [this] { return m_lastPrintRow; });
    TFrmRepModEdit dialog(std::move(context), this);
    // The caption holds an & accelerator; the mode picks which set of templates the editor lists.
    dialog.setMode(mode, caption);
    dialog.exec();
}

void TFrmMain::mobMenuHeaders3Buttons5Click()
{
    runTemplateEditor(RepModA4, QStringLiteral("请选择需编辑的A4打印模板(&M)"));
}

void TFrmMain::mobMenuHeaders3Buttons6Click()
{
    runTemplateEditor(RepModB5, QStringLiteral("请选择需编辑的B5打印模板(&M)"));
}

void TFrmMain::mobMenuHeaders3Buttons7Click()
{
    runTemplateEditor(RepModWord, QStringLiteral("请选择需编辑的Word打印模板(&M)"));
}
