#include "workstation/imaging/ImageEditorLauncher.h"

#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "workstation/imaging/ThumbStrip.h"

void ConnectImageEditor(ThumbStrip *strip, QWidget *host)
{
    QObject::connect(strip, &ThumbStrip::imageEditorRequested, host,
                     [strip, host](const QStringList &files) {
                         TFrmImgProc editor(files, {}, host);
                         QObject::connect(&editor, &TFrmImgProc::fileSaved, strip,
                                          [strip](const QString &path) {
                                              strip->strip()->refreshFile(path);
                                          });
                         editor.setWindowState(Qt::WindowMaximized);
                         editor.exec();
                     });
}
