#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QAction;
class QWidget;
namespace ui {
class GradientPanel;
}

// The colours of a main window's information panel (a gradient or one plain colour) and of its
// title bar, kept in the settings, with the commands of the two colour menus. Each window passes
// its own panels, its settings store and how its title text follows the bar's colour.
class InfoPanelColours
{
public:
    struct Parts
    {
        QWidget *window = nullptr; // parent of the colour dialog
        ui::GradientPanel *infoPanel = nullptr;
        ui::GradientPanel *titleBar = nullptr;
        QAction *plainFill = nullptr; // the checkable "cancel the gradient" entry
        std::function<QString(const QString &name)> readSetting;
        std::function<bool(const QString &name, const QString &value, const QString &desc)>
            writeSetting;
        // Recolours the title texts after the bar's colour changed.
        std::function<void()> titleColourChanged;
        // Whether switching between gradient and plain fill applies every stored colour again
        // (the title bar's too), or only refills the information panel.
        bool fillSwitchAppliesAll = false;
    };

    explicit InfoPanelColours(Parts parts) : m_parts(std::move(parts)) {}

    // Windows colour numbers: the gradient's defaults, the title bar's default and its colour as
    // the window is designed (before the stored colours apply).
    static constexpr qint64 DefaultGradient1 = 16511469;
    static constexpr qint64 DefaultGradient2 = 15777194;
    static constexpr qint64 DefaultTitleColor = 255;
    static constexpr qint64 DesignTitleColor = 16244694;

    // Applies the stored colours: the plain colour, or the gradient and the title bar's colour.
    void apply();

    // The commands of the information panel's menu.
    void pickGradientStart();
    void pickGradientEnd();
    void pickPlainColour();
    // After the plain-fill entry toggled: ticked means the plain colour.
    void switchFill();

    // The commands of the title bar's menu.
    void pickTitleColour();
    void restoreTitleColour();

private:
    QColor storedColour(const QString &key, qint64 fallback) const;
    void pickInto(const QString &key, const QString &desc, const QColor &initial);
    void titleChanged();

    Parts m_parts;
};
