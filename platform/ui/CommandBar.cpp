/*
 * Builds a vertical accordion: a caption, then a checkable header and a page for each group, with
 * a stretch kept as the layout's last item. Each page is a scroll area with no visible bars. Arrow
 * strips above and below it step its hidden vertical bar. Headers follow their buttons: adding a
 * button, or an explicit show or hide of one, reruns updateGroupHeaders. That method hides the
 * headers of groups with no shown button, and then showOpened syncs checked states, page
 * visibility and the stretch. Lambdas capture a group's index into m_groups, and groups are only
 * appended, so those indexes stay valid.
 */
#include "platform/ui/CommandBar.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// Rules pick widgets by object name or by the boolean dynamic properties set in addGroup and
// addButton. ui--CommandBar is how a Qt style sheet writes the class ui::CommandBar.
const char *const BarStyle = R"(
ui--CommandBar { background: #1d3557; }
QLabel#commandBarCaption {
    color: #e8f1fb; font-weight: bold; padding: 6px 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #274b78, stop:1 #1b3252);
    border-bottom: 1px solid #0f1f36;
}
QToolButton[commandBarHeader="true"] {
    color: #ffffff; font-weight: bold; text-align: left; padding: 4px 8px;
    border: none; border-top: 1px solid #5d89bf; border-bottom: 1px solid #10233f;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a78b0, stop:1 #2c5487);
}
QToolButton[commandBarHeader="true"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5a8cc8, stop:1 #3464a0);
}
QToolButton[commandBarHeader="true"]:checked {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f3b64d, stop:1 #d9881c);
    color: #1d1d1d; border-top: 1px solid #ffd793;
}
QScrollArea[commandBarPage="true"] { background: #eaf1f9; border: none; }
QToolButton[commandBarArrow="true"] { background: #d3e1f1; border: none; border-bottom: 1px solid #b3c7de; }
QToolButton[commandBarArrow="true"]:hover { background: #b7cfee; }
QWidget#commandBarPageBody { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,
    stop:0 #dfe9f5, stop:1 #f5f8fc); }
QToolButton[commandBarButton="true"] {
    color: #1b2f4a; border: 1px solid transparent; border-radius: 6px; padding: 3px;
    background: transparent;
}
QToolButton[commandBarButton="true"]:hover {
    border: 1px solid #7fa7d6; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 #ffffff, stop:1 #cfe0f4);
}
QToolButton[commandBarButton="true"]:pressed { background: #b7cfee; border: 1px solid #4f7fb8; }
QToolButton[commandBarButton="true"]:disabled { color: #8d99a8; }
)";

} // namespace

CommandBar::CommandBar(QWidget *parent) : QWidget(parent)
{
    // Without this attribute a plain QWidget subclass does not paint the style sheet's background.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString::fromLatin1(BarStyle));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("commandBarCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_caption);
    // Starts with stretch factor 0; showOpened sets it to 1 while no group is open.
    m_layout->addStretch(0);
}

void CommandBar::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

int CommandBar::addGroup(const QString &objectName, const QString &caption, const QIcon &icon)
{
    Group g;
    g.header = new QToolButton(this);
    g.header->setObjectName(objectName);
    // Set right after construction, before the first polish, so the attribute selectors match
    // without a re-polish.
    g.header->setProperty("commandBarHeader", true);
    g.header->setText(caption);
    g.header->setIcon(icon);
    g.header->setIconSize(QSize(16, 16));
    // Checkable so the open group shows the checked style. A click toggles the state, but
    // openGroup then calls showOpened, which sets it again. So clicking the open header leaves it
    // open.
    g.header->setCheckable(true);
    g.header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    g.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    g.header->setMinimumHeight(26);
    g.header->setCursor(Qt::PointingHandCursor);

    g.page = new QWidget(this);
    auto *pageColumn = new QVBoxLayout(g.page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    g.scroll = new QScrollArea(g.page);
    g.scroll->setProperty("commandBarPage", true);
    // Resizable so the body takes the viewport's width. With both bars off, the page scrolls only
    // by the wheel, the arrows or code.
    g.scroll->setWidgetResizable(true);
    g.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget below puts it inside the scroll area.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("commandBarPageBody"));
    g.pageLayout = new QVBoxLayout(body);
    g.pageLayout->setContentsMargins(4, 6, 4, 6);
    g.pageLayout->setSpacing(2);
    // This stretch stays last; addButton inserts before it, so buttons pack at the top of the
    // page.
    g.pageLayout->addStretch(1);
    g.scroll->setWidget(body);
    // Captures g by reference, which is sound because the lambda runs only within this call,
    // before g is copied into m_groups.
    const auto arrow = [&g](Qt::ArrowType type) {
        auto *b = new QToolButton(g.page);
        b->setProperty("commandBarArrow", true);
        b->setArrowType(type);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFixedHeight(14);
        b->setFocusPolicy(Qt::NoFocus);
        // Hidden until updateArrows finds more content than the page has room for.
        b->hide();
        return b;
    };
    g.up = arrow(Qt::UpArrow);
    g.down = arrow(Qt::DownArrow);
    pageColumn->addWidget(g.up);
    pageColumn->addWidget(g.scroll, 1);
    pageColumn->addWidget(g.down);
    g.page->hide();
    QScrollBar *bar = g.scroll->verticalScrollBar();
    // Each click, or each auto-repeat while held, moves the bar one single step.
    connect(g.up, &QToolButton::clicked, bar, [bar] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    connect(g.down, &QToolButton::clicked, bar, [bar] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); });

    // Keep the trailing stretch last: insert before it.
    const int at = m_layout->count() - 1;
    // Example: with the caption and one group in place, the layout holds caption, header, page and
    // stretch. So at is 3, and the new header and page go at 3 and 4.
    m_layout->insertWidget(at, g.header);
    // Stretch factor 1 lets an open page take the height the headers leave.
    m_layout->insertWidget(at + 1, g.page, 1);

    // Taken before the append, so it is the new group's position in m_groups.
    const int index = int(m_groups.size());
    m_groups.append(g);
    connect(g.header, &QToolButton::clicked, this, [this, index] { openGroup(index); });
    // Looks the group up by index on each call instead of holding a reference, because appending
    // to m_groups may move its elements.
    const auto arrows = [this, index] { updateArrows(m_groups[index]); };
    // The range changes when the content or the viewport is resized; the value changes on every
    // scroll.
    connect(bar, &QScrollBar::rangeChanged, this, arrows);
    connect(bar, &QScrollBar::valueChanged, this, arrows);
    // A new group has no buttons yet, so its header stays hidden until a shown button is added.
    updateGroupHeaders();
    return index;
}

QToolButton *CommandBar::addButton(int group, const QString &objectName, const QString &caption,
                                   const QString &hint, const QIcon &icon)
{
    // group must be an index that addGroup returned.
    Group &g = m_groups[group];
    // Parented to the scroll body so the button scrolls with the page.
    auto *b = new QToolButton(g.scroll->widget());
    b->setObjectName(objectName);
    b->setProperty("commandBarButton", true);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(36, 36));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(64);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    // count() - 1 is the trailing stretch, so buttons keep their insertion order above it.
    g.pageLayout->insertWidget(g.pageLayout->count() - 1, b);
    g.buttons.append(b);
    // Lets a later setVisible on this button recompute its group's header.
    b->installEventFilter(this);
    updateGroupHeaders();
    return b;
}

QToolButton *CommandBar::groupHeader(int group) const
{
    // QList::value gives a default Group for an out-of-range index, so this returns nullptr, and
    // buttons() returns an empty list.
    return m_groups.value(group).header;
}

QList<QToolButton *> CommandBar::buttons(int group) const
{
    return m_groups.value(group).buttons;
}

QList<QToolButton *> CommandBar::allButtons() const
{
    // Ordered by group, then by insertion within each group.
    QList<QToolButton *> all;
    for (const Group &g : m_groups)
        all += g.buttons;
    return all;
}

void CommandBar::openGroup(int group)
{
    // An out-of-range index does nothing. An in-range one emits groupOpened even when that group
    // is already open or its header is hidden.
    if (group < 0 || group >= m_groups.size())
        return;
    m_opened = group;
    showOpened();
    emit groupOpened(group);
}

void CommandBar::updateArrows(const Group &g)
{
    const QScrollBar *bar = g.scroll->verticalScrollBar();
    // Both strips show while the page scrolls at all, so that the room for the buttons does not
    // change as the page scrolls; each works while there is more in its direction.
    const bool scrolls = bar->maximum() > bar->minimum();
    g.up->setVisible(scrolls);
    g.down->setVisible(scrolls);
    // At the top only the down strip works, and at the bottom only the up strip. The step set next
    // is one button plus the spacing: a 64-pixel button with spacing 2 scrolls 66 pixels a click.
    g.up->setEnabled(bar->value() > bar->minimum());
    g.down->setEnabled(bar->value() < bar->maximum());
    // One button's height a step.
    if (!g.buttons.isEmpty())
        g.scroll->verticalScrollBar()->setSingleStep(g.buttons.first()->height() + g.pageLayout->spacing());
}

void CommandBar::showOpened()
{
    for (int i = 0; i < m_groups.size(); ++i) {
        // A hidden header keeps its group closed. Because m_opened is kept, hiding every button of
        // the open group collapses it, and showing one again reopens it.
        const bool open = i == m_opened && !m_groups[i].header->isHidden();
        m_groups[i].header->setChecked(open);
        m_groups[i].page->setVisible(open);
    }
    // With no group open the trailing stretch keeps the headers at the top.
    const bool anyOpen = m_opened >= 0 && m_opened < m_groups.size() &&
                         !m_groups[m_opened].header->isHidden();
    // The last item is always the trailing stretch, since groups are inserted before it.
    m_layout->setStretch(m_layout->count() - 1, anyOpen ? 0 : 1);
}

bool CommandBar::eventFilter(QObject *watched, QEvent *event)
{
    // These two events come only from an explicit show or hide of the button itself. Opening or
    // closing its page does not trigger them.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        updateGroupHeaders();
    // The event is never consumed.
    return QWidget::eventFilter(watched, event);
}

void CommandBar::updateGroupHeaders()
{
    for (Group &g : m_groups) {
        bool any = false;
        for (QToolButton *b : g.buttons)
            any = any || !b->isHidden();
        g.header->setHidden(!any);
    }
    // Runs after the headers change, since showOpened reads header->isHidden().
    showOpened();
}

} // namespace ui
