/*
 * Recolours widgets for the dark or light scheme, each by its kind, through palette roles and,
 * where needed, a style sheet. set_dark raises a generation number and walks the window and the
 * other open windows; apply_colors visits a widget and its descendants, and apply_one stamps each
 * with the generation while colouring it. In the dark scheme an application-wide event filter
 * compares that stamp on Show to find widgets not yet coloured, and compares style sheets on
 * StyleChange to notice one set from elsewhere. The two sheets remembered as widget properties let
 * a later switch replace the scheme's rules instead of piling them up.
 */
#include "app/ThemeSwitcher.h"

#include "app/ButtonColours.h"
#include "app/ContrastRatio.h"
#include "app/SubTabStrip.h"
#include "app/ThemePalette.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTextEdit>

namespace orvex {

namespace {

// The style sheet a widget had before it was coloured, and the one it was given.
const char *const base_sheet_property = "orvex_theme_base_sheet";
const char *const applied_sheet_property = "orvex_theme_applied_sheet";
// The generation a widget was last coloured in. A widget without the property reads as 0, which
// differs from the current number once set_dark has run.
const char *const generation_property = "orvex_theme_generation";

QString name(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// Case matters: "Save Path" counts as a path, "save path" does not.
bool shows_a_path(const QString &text)
{
    return text.contains(QStringLiteral("📁")) || text.contains(QLatin1String("Path"))
           || text.contains(QStringLiteral("مسار"));
}

// The last text colour a style sheet gives ("color: #c0392b"), if any.
QColor own_text_colour(const QString &sheet)
{
    // The character before "color" must be a separator, so "background-color: #fff; color:
    // #c0392b" yields only #c0392b. A value such as rgb(...) is captured as "rgb", which is no
    // valid colour, and is passed over.
    static const QRegularExpression colour(QStringLiteral("(?:^|[;{\\s])color\\s*:\\s*([#A-Za-z0-9]+)"));
    QColor found;
    for (auto match = colour.globalMatch(sheet); match.hasNext();) {
        const QColor candidate = QColor::fromString(match.next().captured(1));
        if (candidate.isValid())
            found = candidate;
    }
    return found;
}

// Changes only the listed roles and keeps the rest of the widget's palette. For the three text
// roles the Disabled group is left alone, so a disabled widget keeps the muted text of palette_for
// instead of looking enabled.
void set_roles(QWidget *widget, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles)
{
    QPalette palette = widget->palette();
    for (const auto &[role, colour] : roles) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
        if (role != QPalette::ButtonText && role != QPalette::Text && role != QPalette::WindowText)
            palette.setColor(QPalette::Disabled, role, colour);
    }
    widget->setPalette(palette);
}

// The arrow buttons are shrunk to nothing, leaving trough and handle. A 14px bar less the 2px
// margin on both sides gives a handle 10px wide, enough for its 4px corners.
QString scroll_bar_sheet(const ThemePalette &p)
{
    return QStringLiteral("QScrollBar { background: %1; border: none; }"
                          "QScrollBar:vertical { width: 14px; } QScrollBar:horizontal { height: 14px; }"
                          "QScrollBar::handle { background: %2; border-radius: 4px; margin: 2px; }"
                          "QScrollBar::handle:vertical { min-height: 24px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(name(p.scroll_trough), name(p.scroll_handle));
}

// %2, the border colour, serves both the pane and the tabs. The selected rule comes after the
// general one and overrides only its background and text.
QString tab_sheet(const ThemePalette &p, bool dark)
{
    return QStringLiteral("QTabWidget::pane { background: %1; border: 1px solid %2; }"
                          "QTabBar::tab { background: %3; color: %4; padding: 4px 8px; border: 1px solid %2; }"
                          "QTabBar::tab:selected { background: %5; color: %6; }")
        .arg(name(p.main_background), dark ? QStringLiteral("#555555") : QStringLiteral("#b0b0b0"),
             name(p.tab_background), name(p.tab_text), name(p.selected_tab), name(p.selected_tab_text));
}

} // namespace

ThemeSwitcher::ThemeSwitcher(QWidget *root, QObject *parent)
    : QObject(parent),
      root_(root)
{
    // Installed on the application, the filter sees events of widgets that do not exist yet and of
    // windows outside root_.
    qApp->installEventFilter(this);
}

ThemeSwitcher::~ThemeSwitcher()
{
    // qApp is null when the application object went first.
    if (qApp)
        qApp->removeEventFilter(this);
}

QPalette ThemeSwitcher::palette_for(bool dark)
{
    const ThemePalette p = ThemePalette::of(dark);
    // Dark has no platform palette to start from, so Qt derives the unlisted roles from the button
    // and window colours. Light starts from the style's own palette.
    QPalette palette = dark ? QPalette(p.button_background, p.main_background) : QApplication::style()->standardPalette();
    // Sets the active and inactive groups alike, so the colours stay when the window loses focus.
    // Disabled is set separately below.
    const auto both = [&palette](QPalette::ColorRole role, const QColor &colour) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
    };
    both(QPalette::Window, p.main_background);
    both(QPalette::WindowText, p.main_text);
    both(QPalette::Base, p.entry_background);
    both(QPalette::AlternateBase, p.secondary_background);
    both(QPalette::Text, p.entry_text);
    both(QPalette::Button, p.button_background);
    both(QPalette::ButtonText, p.button_text);
    both(QPalette::Highlight, p.highlight);
    both(QPalette::HighlightedText, QColor(Qt::white));
    both(QPalette::ToolTipBase, p.secondary_background);
    both(QPalette::ToolTipText, p.main_text);
    both(QPalette::PlaceholderText, dark ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x70, 0x70, 0x70));
    both(QPalette::Link, p.highlight_text);
    palette.setColor(QPalette::Disabled, QPalette::Window, p.main_background);
    // A disabled entry takes the secondary background, which sets it apart from an editable one.
    palette.setColor(QPalette::Disabled, QPalette::Base, p.secondary_background);
    palette.setColor(QPalette::Disabled, QPalette::Button, p.button_background);
    const QColor muted = dark ? QColor(0x9a, 0x9a, 0x9a) : QColor(0x76, 0x76, 0x76);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return palette;
}

void ThemeSwitcher::set_dark(bool dark)
{
    dark_ = dark;
    // Raised before any colouring, so that the widgets visited below are stamped with the new
    // number and the ones left out can be told by their old one.
    ++generation_;
    root_->setPalette(palette_for(dark));
    // Tooltips are windows of Qt's own, coloured from one palette of their own.
    static const QPalette platform_tips = QToolTip::palette();
    QToolTip::setPalette(dark ? palette_for(true) : platform_tips);
    apply_colors(root_);
    // Windows of their own (history, details, dialogs) that are open now.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // A hidden window outside root_'s tree keeps its old stamp, so in the dark scheme the
        // event filter colours it when it is shown.
        if (window != root_ && ours(window) && window->isVisible())
            apply_colors(window);
    }
    Q_EMIT scheme_changed(dark);
}

void ThemeSwitcher::apply_colors(QWidget *widget)
{
    const ThemePalette palette = ThemePalette::of(dark_);
    // A separate window does not inherit the palette of root_, so it needs the whole palette
    // before its widgets are adjusted. root_ got its own in set_dark.
    if (widget->isWindow() && widget != root_)
        widget->setPalette(palette_for(dark_));
    apply_one(widget, palette);
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    for (QWidget *child : inside)
        apply_one(child, palette);
}

bool ThemeSwitcher::ours(const QWidget *widget) const
{
    // parentWidget crosses window borders, so a dialog opened from inside root_ is found here as
    // well.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == root_)
            return true;
    }
    // A window opened without a parent (a message box of a tab) is the program's too.
    return widget->isWindow();
}

// Writes the scheme's rules after the widget's own sheet. Take a label with "color: red": the
// first call remembers that as the base and sets "* { color: red }" followed by the QLabel rule,
// which wins as the more specific one. On the next switch the current sheet equals the applied
// one, so the base is still "color: red" and only the scheme's part changes.
void ThemeSwitcher::set_sheet(QWidget *widget, const QString &override_sheet)
{
    const QString current = widget->styleSheet();
    QString base = widget->property(base_sheet_property).toString();
    // A sheet the widget was given since it was last coloured is its own now.
    if (current != widget->property(applied_sheet_property).toString())
        base = current;
    widget->setProperty(base_sheet_property, base);
    // Bare declarations ("font: ...") are a rule for everything the widget
    // draws; written as such, rules can follow them.
    const QString own = base.contains(u'{') ? base : QStringLiteral("* { %1 }").arg(base);
    const QString sheet = base.trimmed().isEmpty() ? override_sheet : own + u'\n' + override_sheet;
    // Stored before setStyleSheet, which sends a StyleChange at once. The event filter then finds
    // the two equal and leaves the widget alone; the other way round it would call back into
    // apply_one.
    widget->setProperty(applied_sheet_property, sheet);
    if (sheet != current)
        widget->setStyleSheet(sheet);
}

// Tests the kinds in turn and stops at the first match, so the order matters. QLabel, for
// instance, is also a QFrame, and QHeaderView is also an item view; each must be caught before the
// broader test further down.
void ThemeSwitcher::apply_one(QWidget *widget, const ThemePalette &p, bool keep_own_colour)
{
    widget->setProperty(generation_property, generation_);
    // A sheet of its own, or one this switcher gave it earlier.
    const bool sheet = !widget->styleSheet().isEmpty();

    // The strip colours its buttons through its own sheet. They are tool buttons, which match none
    // of the kinds below.
    if (auto *strip = qobject_cast<SubTabStrip *>(widget)) {
        strip->set_colours(p, dark_);
        return;
    }
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        const ButtonColours::Colours colours = ButtonColours::for_text(button->text(), dark_);
        set_roles(button, {{QPalette::Button, colours.background}, {QPalette::ButtonText, colours.text}});
        // A sheet's colours win over the palette, so a widget that has a sheet needs the colours
        // there too. Without one the palette is enough.
        if (sheet)
            set_sheet(button, QStringLiteral("QPushButton { background: %1; color: %2; }")
                                  .arg(name(colours.background), name(colours.text)));
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QColor text = shows_a_path(label->text()) ? p.highlight_text : p.main_text;
        // A colour its tab gave it since the switch (a warning in red, a
        // success in green) stays where it reads well on this background.
        if (keep_own_colour) {
            const QColor own = own_text_colour(label->styleSheet());
            if (own.isValid() && ContrastRatio::of(own, p.main_background) >= ContrastRatio::body_text_minimum)
                text = own;
        }
        set_roles(label, {{QPalette::Window, p.main_background}, {QPalette::WindowText, text}});
        if (sheet)
            set_sheet(label, QStringLiteral("QLabel { background: %1; color: %2; }")
                                 .arg(name(p.main_background), name(text)));
        return;
    }
    if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget)) {
        set_roles(widget, {{QPalette::Window, p.main_background},
                           {QPalette::WindowText, p.main_text},
                           {QPalette::Base, p.entry_background},
                           {QPalette::Text, p.entry_text}});
        // The class name serves as the selector, so one sheet text fits both check boxes and radio
        // buttons.
        const QString kind = QLatin1String(widget->metaObject()->className());
        QString colours = QStringLiteral("%1 { background: %2; color: %3; }")
                              .arg(kind, name(p.main_background), name(p.main_text));
        // The 12px indicator with a 1px border on each side measures 14px, so the 7px radius makes
        // a radio button's mark a full circle; a check box gets no radius and stays square.
        if (dark_) {
            // The platform draws the mark's outline a shade darker than the
            // window, which on the dark background cannot be seen.
            colours += QStringLiteral("%1::indicator { width: 12px; height: 12px; border: 1px solid #b0b0b0; "
                                      "background: %2; %3 }"
                                      "%1::indicator:checked { background: %4; }"
                                      "%1::indicator:disabled { border-color: #6a6a6a; }")
                           .arg(kind, name(p.entry_background),
                                qobject_cast<QRadioButton *>(widget) ? QStringLiteral("border-radius: 7px;") : QString(),
                                name(p.highlight));
        }
        // In the dark scheme the indicator rules need a sheet even where the widget had none.
        if (sheet || dark_)
            set_sheet(widget, colours);
        return;
    }
    if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
        set_roles(bar, {{QPalette::Base, p.progress_trough},
                        {QPalette::Window, p.progress_trough},
                        {QPalette::Highlight, p.progress_bar},
                        {QPalette::Text, p.main_text}});
        if (sheet)
            set_sheet(bar, QStringLiteral("QProgressBar { background: %1; } QProgressBar::chunk { background: %2; }")
                               .arg(name(p.progress_trough), name(p.progress_bar)));
        return;
    }
    if (qobject_cast<QScrollBar *>(widget)) {
        set_roles(widget, {{QPalette::Window, p.scroll_trough}, {QPalette::Button, p.scroll_handle}});
        // Set whether or not the bar had a sheet, since the handle's shape and the missing arrows
        // cannot be expressed in a palette.
        set_sheet(widget, scroll_bar_sheet(p));
        return;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        // This sheet also reaches the tab bar inside, which is why QTabBar is passed over further
        // down.
        set_sheet(tabs, tab_sheet(p, dark_));
        return;
    }
    if (qobject_cast<QHeaderView *>(widget)) {
        const QColor heading = dark_ ? p.button_background : QColor(0xe1, 0xe1, 0xe1);
        set_roles(widget, {{QPalette::Button, heading}, {QPalette::ButtonText, p.main_text},
                           {QPalette::Window, heading}, {QPalette::WindowText, p.main_text}});
        return;
    }
    // Entries, text boxes, lists and combo boxes: the entry colours.
    const auto entry_roles = {std::pair{QPalette::Base, p.entry_background}, std::pair{QPalette::Text, p.entry_text},
                              std::pair{QPalette::Button, p.entry_background},
                              std::pair{QPalette::ButtonText, p.entry_text},
                              std::pair{QPalette::Window, p.entry_background},
                              std::pair{QPalette::WindowText, p.entry_text},
                              // Every other row of a list with alternating rows, under the same text.
                              std::pair{QPalette::AlternateBase, p.secondary_background}};
    // The page a list or a text box draws on. It may be shown, and so coloured,
    // before the box that holds it: it takes the box's colours, never the window's.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
        area && area->viewport() == widget && !qobject_cast<QScrollArea *>(area)) {
        set_roles(widget, entry_roles);
        return;
    }
    if (qobject_cast<QComboBox *>(widget) || qobject_cast<QLineEdit *>(widget)
        || qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
        || qobject_cast<QTextEdit *>(widget) || qobject_cast<QAbstractItemView *>(widget)) {
        set_roles(widget, entry_roles);
        // The contents are painted on the viewport, a widget with a palette of its own, so it gets
        // the same roles as the box.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
            set_roles(area->viewport(), entry_roles);
        if (sheet)
            set_sheet(widget, QStringLiteral("%1 { background: %2; color: %3; }")
                                  .arg(QLatin1String(widget->metaObject()->className()), name(p.entry_background),
                                       name(p.entry_text)));
        return;
    }
    if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        set_roles(group, {{QPalette::Window, p.main_background}, {QPalette::WindowText, p.main_text}});
        if (sheet)
            set_sheet(group, QStringLiteral("QGroupBox { color: %1; } QGroupBox::title { color: %1; }")
                                 .arg(name(p.main_text)));
        return;
    }
    // A slider keeps the palette it inherits; a tab bar is coloured by its notebook's sheet.
    if (qobject_cast<QSlider *>(widget) || qobject_cast<QTabBar *>(widget))
        return;
    if (auto *area = qobject_cast<QScrollArea *>(widget)) {
        // A scrolled canvas: its page is drawn in the entry colours.
        const QColor canvas = dark_ ? p.entry_background : QColor(Qt::white);
        set_roles(area, {{QPalette::Window, canvas}, {QPalette::WindowText, p.entry_text}});
        if (QWidget *page = area->widget())
            set_roles(page, {{QPalette::Window, canvas}, {QPalette::WindowText, p.entry_text}});
        if (sheet)
            set_sheet(area, QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                                .arg(name(canvas)));
        return;
    }
    // Frames and plain containers: the main background.
    if (widget->autoFillBackground() || sheet || qobject_cast<QFrame *>(widget)) {
        set_roles(widget, {{QPalette::Window, p.main_background}, {QPalette::WindowText, p.main_text}});
        // Selecting by object name keeps the background from spreading to the children, as a bare
        // declaration would. A nameless widget gets "#none", which does not match it, so it relies
        // on its palette.
        if (sheet)
            set_sheet(widget, QStringLiteral("#%1 { background: %2; }")
                                  .arg(widget->objectName().isEmpty() ? QStringLiteral("none") : widget->objectName(),
                                       name(p.main_background)));
    }
}

// Runs for every event of the application, so the cheap tests on scheme and type come first. The
// event is passed on in either case.
bool ThemeSwitcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (dark_ && (type == QEvent::Show || type == QEvent::StyleChange) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::Show && widget->property(generation_property).toInt() != generation_ && ours(widget)) {
            // Shown for the first time since the switch: it and what it holds.
            apply_colors(widget);
        } else if (type == QEvent::StyleChange && widget->property(generation_property).toInt() == generation_
                   && widget->styleSheet() != widget->property(applied_sheet_property).toString()) {
            // Its tab gave it a sheet of its own: the scheme's colours go after it.
            apply_one(widget, ThemePalette::of(dark_), true);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvex
