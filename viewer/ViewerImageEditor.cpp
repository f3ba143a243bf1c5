/*
 * Wires the strip's image action and a command-bar button to a modal image editor. The button only
 * triggers the action, so both paths run the same lambda. That lambda gathers the selected files
 * in choice order, stops on an empty selection, and opens the editor in save-as mode.
 */
#include "viewer/ViewerImageEditor.h"

#include "common/Helpers.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "platform/sql/Database.h"
#include "viewer/ViewerStrip.h"

#include <QAction>
#include <QToolButton>

void ConnectViewerImageEditor(ViewerStrip *strip, QToolButton *commandButton, QWidget *host,
                              sql::Database *presets)
{
    strip->mtImgProc->setVisible(true);
    strip->mtImgProc->setEnabled(true);
    commandButton->setEnabled(true);
    commandButton->show();
    QObject::connect(commandButton, &QToolButton::clicked, strip->mtImgProc, &QAction::trigger);
    QObject::connect(strip->mtImgProc, &QAction::triggered, host, [strip, host, presets] {
        const QStringList files = strip->selectedFilesInOrder();
        // With nothing selected, a notice is shown and the strip's selection state is cleared
        // before returning.
        if (files.isEmpty()) {
            ShowInfo(QStringLiteral("请先选择需要处理的图像！"));
            strip->strip()->deselectAll();
            return;
        }
        ImgProcOptions options;
        options.saveAsOnly = true;
        // A null or closed database is passed as no presets, so the editor never receives a dead
        // connection.
        options.presets = presets && presets->isOpen() ? presets : nullptr;
        TFrmImgProc editor(files, options, host);
        editor.setWindowState(Qt::WindowMaximized);
        editor.exec();
    });
}
