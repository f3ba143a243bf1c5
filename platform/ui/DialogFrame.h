#pragma once

#include <QString>

class QDialog;

// A dialog of fixed size with a title bar and a close box only: names it and sets its title.
void SetFixedDialogFrame(QDialog *dialog, const QString &objectName, const QString &title);
