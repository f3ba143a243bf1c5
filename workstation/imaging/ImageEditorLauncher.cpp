/*
 * Wires the strip's editor request to a modal image editor: each request builds a fresh editor
 * over the chosen files, and every file that editor saves is refreshed in the strip.
 */
#include "workstation/imaging/ImageEditorLauncher.h"

#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "workstation/imaging/ThumbStrip.h"

void ConnectImageEditor(ThumbStrip *strip, QWidget *host, std::function<sql::Database *()> presets)
{
    QObject::connect(strip, &ThumbStrip::imageEditorRequested, host,
                     [strip, host, presets](const QStringList &files) {
                         ImgProcOptions options;
                         // presets is called at each request, so the editor gets the database open
                         // at that moment, or null when none is.
                         options.presets = presets ? presets() : nullptr;
                         TFrmImgProc editor(files, options, host);
                         QObject::connect(&editor, &TFrmImgProc::fileSaved, strip,
                                          [strip](const QString &path) {
                                              strip->strip()->refreshFile(path);
                                          });
                         editor.setWindowState(Qt::WindowMaximized);
                         editor.exec();
                     });
}
