#pragma once

#include <QString>
#include <QStringList>

namespace sys {

// Switching the keyboard to the user's favourite input method. The real service talks to the
// desktop's input-method framework over D-Bus; where there is none it lists nothing and
// switching does nothing.
class InputMethodService
{
public:
    virtual ~InputMethodService() = default;
    // Names of the installed input methods, in the framework's order.
    virtual QStringList installed() = 0;
    // The method used when no favourite is set (usually the plain keyboard); may be empty.
    virtual QString defaultMethod() = 0;
    virtual void activate(const QString &name) = 0;
};

// fcitx5 over the session bus, when it runs.
class DBusInputMethodService final : public InputMethodService
{
public:
    QStringList installed() override;
    QString defaultMethod() override;
    void activate(const QString &name) override;

private:
    struct Method
    {
        QString uniqueName;
        QString displayName;
    };
    QList<Method> methods();
};

} // namespace sys
