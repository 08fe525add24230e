/*
 * Shows a notebook's pages as rows of checkable buttons and keeps both sides on the same page. A
 * click goes from the button group straight to the notebook's setCurrentIndex, and the notebook's
 * currentChanged comes back through follow to check the matching button. Both directions rely on a
 * button's group id and its place in buttons_ being the page's index, so rebuild has to run after
 * pages are added, removed or moved. Until its first call the strip is empty.
 */
#include "app/SubTabStrip.h"

#include "app/ThemePalette.h"

#include <QColor>
#include <QGridLayout>
#include <QSizePolicy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace orvex {

SubTabStrip::SubTabStrip(QTabWidget *tabs, int per_row, QWidget *parent)
    : QWidget(parent),
      tabs_(tabs),
      per_row_(std::max(1, per_row)),
      grid_(new QGridLayout(this))
{
    setObjectName(QStringLiteral("sub_tab_strip"));
    grid_->setContentsMargins(2, 2, 2, 0);
    grid_->setSpacing(2);
    group_.setExclusive(true);
    tabs_->tabBar()->hide();
    // idClicked comes from clicks and not from setChecked, so follow can check a button without
    // sending the index back to the notebook.
    connect(&group_, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
    connect(tabs_, &QTabWidget::currentChanged, this, &SubTabStrip::follow);
}

void SubTabStrip::rebuild()
{
    // Taken out of the group before deletion, so that the ids can be given out again from 0.
    for (QToolButton *button : std::as_const(buttons_)) {
        group_.removeButton(button);
        delete button;
    }
    buttons_.clear();
    for (int i = 0; i < tabs_->count(); ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(tabs_->widget(i)->objectName() + QStringLiteral("_button"));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_.addButton(button, i);
        // Filled row by row: with 3 a row, page 5 goes to row 1, column 2, and page 6 starts row
        // 2.
        grid_->addWidget(button, i / per_row_, i % per_row_);
        buttons_.append(button);
    }
    for (int column = 0; column < per_row_; ++column)
        grid_->setColumnStretch(column, 1);
    update_texts();
    // New buttons start unchecked, and no currentChanged comes from a rebuild, so the current page
    // is marked here.
    follow(tabs_->currentIndex());
}

void SubTabStrip::update_texts()
{
    // Bounded by both lists, since the notebook may have gained or lost pages since the last
    // rebuild.
    for (int i = 0; i < buttons_.size() && i < tabs_->count(); ++i) {
        QToolButton *button = buttons_.at(i);
        // The tab's caption has "&" doubled already, as a button wants it;
        // screen readers read the button's text as it shows.
        button->setText(tabs_->tabText(i));
        button->setToolTip(tabs_->tabToolTip(i));
    }
}

void SubTabStrip::set_colours(const ThemePalette &palette, bool dark)
{
    const QColor border = dark ? QColor(0x55, 0x55, 0x55) : QColor(0xb0, 0xb0, 0xb0);
    const QString sheet =
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %5; padding: 4px 4px; }"
                       "QToolButton:checked { background: %3; color: %4; border-bottom: 3px solid %6; }"
                       "QToolButton:focus { border: 1px solid %4; }")
            .arg(palette.tab_background.name(), palette.tab_text.name(), palette.selected_tab.name(),
                 palette.selected_tab_text.name(), border.name(), palette.highlight.name());
    // Setting a style sheet restyles every button, so an unchanged one is not set again.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

void SubTabStrip::follow(int index)
{
    // The index is -1 for a notebook without pages, and can lie past the end for a page that has
    // no button yet. The exclusive group unchecks the previous button.
    if (index >= 0 && index < buttons_.size())
        buttons_.at(index)->setChecked(true);
}

} // namespace orvex
