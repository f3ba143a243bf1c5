#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QToolButton;
class QWidget;

// Pieces the two video devices' settings screens share.
namespace videosetup {

// A read-only drop-down list named `name`, added to `form` under `caption`.
QComboBox *listRow(QFormLayout *form, const char *name, const QString &caption);
QToolButton *button(QWidget *parent, const char *name, const QString &caption);

// `items`, or `prefix` 1 … `count` when the device names none.
QStringList orNumbered(const QStringList &items, const QString &prefix, int count);
// Fills the list and selects `current` when it is one of its positions (else nothing).
void fill(QComboBox *list, const QStringList &items, int current);
// Selects `current` when it is one of the list's positions; leaves the list as it is otherwise.
void selectWhenListed(QComboBox *list, int current);

// The device, source and size must be chosen: false after telling which one is missing (its list
// gets the focus).
bool checkChosen(QComboBox *device, QComboBox *source, QComboBox *size);

const QString &SaveFailedMessage();  // the settings could not be stored for the next start
const QString &ApplyFailedMessage(); // the settings could not be applied

} // namespace videosetup
