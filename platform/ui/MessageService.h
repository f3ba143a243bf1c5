#pragma once

#include <QString>

class QWidget;

namespace ui {

// The answers the question box gives back; callers compare with Yes and Cancel, anything else
// counts as no.
enum MessageResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

enum class MessageKind { Info, Error, Question };

// Every message box of both programs goes through this interface, so a test can record what
// would have been shown and answer from a script.
class MessageService
{
public:
    virtual ~MessageService() = default;
    virtual void showInfo(const QString &caption, const QString &text) = 0;
    virtual void showError(const QString &caption, const QString &text) = 0;
    virtual int askYesNoCancel(const QString &caption, const QString &text) = 0;
};

// While silenced, every service shows nothing and a question answers Cancel: a program ending in
// the middle of a command (its database found damaged) must not stand the command's own failure
// boxes over its end.
void SetMessagesSilenced(bool silenced);
bool MessagesSilenced();

// Qt message boxes with the program's Chinese button texts. Texts keep the "\r" breaks of the
// message constants; they are shown as line breaks.
class QtMessageService final : public MessageService
{
public:
    // cancelIsDefault: the question's default button is Cancel (Enter declines), as the system
    // boxes used before the data module exists and by the viewer behave.
    explicit QtMessageService(bool cancelIsDefault = true) : m_cancelIsDefault(cancelIsDefault) {}
    void setCancelIsDefault(bool on) { m_cancelIsDefault = on; }

    void showInfo(const QString &caption, const QString &text) override;
    void showError(const QString &caption, const QString &text) override;
    int askYesNoCancel(const QString &caption, const QString &text) override;

    static QString displayText(const QString &text);

private:
    bool m_cancelIsDefault;
};

} // namespace ui
