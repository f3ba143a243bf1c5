/*
 * Shared widget builders and list helpers for the video settings dialogs. buildDeviceLists runs
 * first: it fills the DeviceListControls with a group box and five device lists and returns their
 * form for more rows. placeGroupAndButtons then lays that group above a row of buttons. fill and
 * selectWhenListed keep list positions in range, and checkChosen guards saving.
 */
#include "workstation/acquisition/VideoSetupForm.h"

#include "common/Helpers.h"
#include "platform/ui/DialogFrame.h"
#include "platform/video/VideoBackend.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace videosetup {

QFormLayout *buildDeviceLists(QDialog *dialog, const char *name, const QString &title,
                              DeviceListControls &c)
{
    SetFixedDialogFrame(dialog, QLatin1String(name), title);
    c.group = new QGroupBox(title, dialog);
    auto *form = new QFormLayout(c.group);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    c.cmbVideoInput = listRow(form, "cmbVideoInput", QStringLiteral("采集卡："));
    c.cmbVideoSource = listRow(form, "cmbVideoSource", QStringLiteral("视频源："));
    c.cmbVideoSize = listRow(form, "cmbVideoSize", QStringLiteral("视频大小："));
    c.cmbVideoFormat = listRow(form, "cmbVideoFormat", QStringLiteral("视频编码："));
    c.cmbVideoZS = listRow(form, "cmbVideoZS", QStringLiteral("视频制式："));
    return form;
}

void placeGroupAndButtons(QDialog *dialog, QGroupBox *group, QToolButton *leading, QToolButton *ok,
                          QToolButton *exit)
{
    // The optional leading button sits on the left, and the stretch pushes OK and exit to the
    // right.
    auto *buttons = new QHBoxLayout;
    if (leading)
        buttons->addWidget(leading);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    // This becomes the dialog's top layout, so the dialog must not already have one.
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(group);
    column->addLayout(buttons);
}

QStringList deviceNames(const QList<video::DeviceInfo> &devices)
{
    QStringList names;
    for (const video::DeviceInfo &d : devices)
        names << d.name;
    return names;
}

QComboBox *listRow(QFormLayout *form, const char *name, const QString &caption)
{
    // Each list is parented to the form's widget, which is the group box when called from
    // buildDeviceLists.
    auto *list = new QComboBox(form->parentWidget());
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    list->setMinimumWidth(320);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(24);
    form->addRow(caption, list);
    return list;
}

QToolButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(110, 30);
    return b;
}

QStringList orNumbered(const QStringList &items, const QString &prefix, int count)
{
    // A backend list that has names is used as it is. Only an empty one gets placeholders: the
    // prefix followed by 1 up to count, so 1 to 5 for a count of 5.
    if (!items.isEmpty())
        return items;
    QStringList numbered;
    for (int i = 1; i <= count; ++i)
        numbered << prefix + QString::number(i);
    return numbered;
}

void fill(QComboBox *list, const QStringList &items, int current)
{
    // Signals stay blocked while the list is cleared and refilled, so refilling the device list
    // does not trigger cmbVideoInputChange.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(items);
    // A current position out of range, including -1, leaves nothing selected.
    list->setCurrentIndex(current >= 0 && current < items.size() ? current : -1);
}

void selectWhenListed(QComboBox *list, int current)
{
    // Unlike fill, an out-of-range position leaves the current selection unchanged.
    if (current >= 0 && current < list->count())
        list->setCurrentIndex(current);
}

bool checkChosen(QComboBox *device, QComboBox *source, QComboBox *size)
{
    const struct
    {
        QComboBox *list;
        const char *message;
    } checks[] = {
        {device, "请您选择采集卡！"},
        {source, "请您选择视频源！"},
        {size, "请您选择视频大小！"},
    };
    // The checks run in order and stop at the first list with nothing chosen, which gets the
    // message and the focus.
    for (const auto &c : checks) {
        if (c.list->currentIndex() >= 0)
            continue;
        ShowInfo(QString::fromUtf8(c.message));
        c.list->setFocus();
        return false;
    }
    return true;
}

const QString &SaveFailedMessage()
{
    // Built once, on the first call, and returned by reference.
    static const QString text = QStringLiteral("视频设置保存失败，您下次进入系统时可能需要重新设置。");
    return text;
}

const QString &ApplyFailedMessage()
{
    static const QString text = QStringLiteral("视频设置失败，请重试！");
    return text;
}

} // namespace videosetup
