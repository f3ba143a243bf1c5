/*
 * Reads the colours of a window's information panel and title bar through the window's setting
 * callbacks, paints them onto the panels, and stores what the user picks in a colour dialog. Each
 * pick command for the panel stores the chosen colour as Windows colour text, then apply()
 * repaints from the stored values, so the panel shows what the settings hold. The fill switch
 * stores a "0" or "1" flag. The title-bar commands set the bar directly and then call
 * titleColourChanged so the window recolours its title texts.
 */
#include "common/InfoPanelColours.h"

#include "common/Services.h"
#include "platform/ui/ColorDialogService.h"
#include "platform/ui/GradientPanel.h"
#include "platform/ui/WinColor.h"

#include <QAction>

namespace {

// Settings keys of the colours.
const QString KeyGradientOn = QStringLiteral("患者信息栏背景渐变");
const QString KeyGradient1 = QStringLiteral("患者信息栏背景渐变色1");
const QString KeyGradient2 = QStringLiteral("患者信息栏背景渐变色2");
const QString KeySingleColor = QStringLiteral("患者信息栏单一背景色");
const QString KeyTitleColor = QStringLiteral("顶部标题栏背景色");

} // namespace

// A stored text that does not parse as a colour, including the empty text of a missing key, gives
// the fallback Windows colour number instead.
QColor InfoPanelColours::storedColour(const QString &key, qint64 fallback) const
{
    const QColor c = ui::colorFromWinColorText(m_parts.readSetting(key));
    return c.isValid() ? c : ui::colorFromWinColor(fallback);
}

void InfoPanelColours::titleChanged()
{
    if (m_parts.titleColourChanged)
        m_parts.titleColourChanged();
}

void InfoPanelColours::apply()
{
    // Any value but "1", a missing key included, means plain fill; this branch leaves the title
    // bar's colour as it is.
    if (m_parts.readSetting(KeyGradientOn) != QLatin1String("1")) {
        // An invalid colour gives the panel the system's button face.
        m_parts.infoPanel->setSingleColor(
            ui::colorFromWinColorText(m_parts.readSetting(KeySingleColor)));
        m_parts.plainFill->setChecked(true);
    } else {
        m_parts.plainFill->setChecked(false);
        m_parts.infoPanel->setGradient(storedColour(KeyGradient1, DefaultGradient1),
                                       storedColour(KeyGradient2, DefaultGradient2));
        m_parts.titleBar->setSingleColor(storedColour(KeyTitleColor, DefaultTitleColor));
    }
    titleChanged();
}

void InfoPanelColours::pickInto(const QString &key, const QString &desc, const QColor &initial)
{
    // A cancelled dialog writes nothing; the caller's apply() then only repaints the colours
    // already stored.
    const std::optional<QColor> chosen = ColorDialogs().pickColor(m_parts.window, initial);
    if (chosen)
        m_parts.writeSetting(key, ui::winColorText(*chosen), desc);
}

void InfoPanelColours::pickGradientStart()
{
    pickInto(KeyGradient1, KeyGradient1, m_parts.infoPanel->startColor());
    apply();
}

void InfoPanelColours::pickGradientEnd()
{
    pickInto(KeyGradient2, KeyGradient2, m_parts.infoPanel->endColor());
    apply();
}

void InfoPanelColours::pickPlainColour()
{
    pickInto(KeySingleColor, QStringLiteral("患者基本信息栏单一背景色"),
             m_parts.infoPanel->singleColor());
    apply();
}

void InfoPanelColours::switchFill()
{
    const bool plain = m_parts.plainFill->isChecked();
    // Ticked means plain, so "0" is stored here, matching apply(), which treats only "1" as
    // gradient.
    m_parts.writeSetting(KeyGradientOn, plain ? QStringLiteral("0") : QStringLiteral("1"),
                         QStringLiteral("患者基本信息栏背景是否使用渐变色"));
    // Without fillSwitchAppliesAll only the information panel is refilled, and the title bar keeps
    // the colour it has.
    if (m_parts.fillSwitchAppliesAll)
        apply();
    else if (plain)
        m_parts.infoPanel->setSingleColor(
            ui::colorFromWinColorText(m_parts.readSetting(KeySingleColor)));
    else
        m_parts.infoPanel->setGradient(storedColour(KeyGradient1, DefaultGradient1),
                                       storedColour(KeyGradient2, DefaultGradient2));
}

void InfoPanelColours::pickTitleColour()
{
    const std::optional<QColor> chosen =
        ColorDialogs().pickColor(m_parts.window, m_parts.titleBar->singleColor());
    if (!chosen)
        return;
    // The bar is set at once rather than through apply(), which would skip the title bar while
    // plain fill is on.
    m_parts.titleBar->setSingleColor(*chosen);
    m_parts.writeSetting(KeyTitleColor, ui::winColorText(*chosen), KeyTitleColor);
    titleChanged();
}

void InfoPanelColours::restoreTitleColour()
{
    m_parts.titleBar->setSingleColor(ui::colorFromWinColor(DefaultTitleColor));
    // The default is stored as its decimal number text rather than through winColorText.
    m_parts.writeSetting(KeyTitleColor, QString::number(DefaultTitleColor), KeyTitleColor);
    titleChanged();
}
