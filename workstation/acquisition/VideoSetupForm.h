#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QFormLayout;
class QGroupBox;
class QToolButton;
class QWidget;

namespace video {
struct DeviceInfo;
}

// Pieces the two video devices' settings screens share.
namespace videosetup {

// The controls both screens have: a group of the screen's title holding the device's five lists.
struct DeviceListControls
{
    QGroupBox *group = nullptr;
    QComboBox *cmbVideoInput = nullptr, *cmbVideoSource = nullptr, *cmbVideoSize = nullptr;
    QComboBox *cmbVideoFormat = nullptr, *cmbVideoZS = nullptr;
};
// Gives `dialog` the fixed dialog frame titled `title` and builds `controls` in it; returns the
// group's form for the screen's further rows.
QFormLayout *buildDeviceLists(QDialog *dialog, const char *name, const QString &title,
                              DeviceListControls &controls);
// The group above a row of buttons: `leading` (may be null) on the left, OK and exit on the right.
void placeGroupAndButtons(QDialog *dialog, QGroupBox *group, QToolButton *leading, QToolButton *ok,
                          QToolButton *exit);
QStringList deviceNames(const QList<video::DeviceInfo> &devices);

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
