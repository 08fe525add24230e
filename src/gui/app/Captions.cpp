#include "app/Captions.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace orvex {

void Captions::set_caption(QAbstractButton *button, const char *key)
{
    button->setText(TextFormat::caption(orvex::tr(key)));
    lang().register_widget(button, QString::fromLatin1(key), LanguageManager::TextRole::Caption);
}

void Captions::set_caption(QGroupBox *group, const char *key)
{
    group->setTitle(TextFormat::caption(orvex::tr(key)));
    lang().register_widget(group, QString::fromLatin1(key), LanguageManager::TextRole::Caption);
}

void Captions::set_text(QLabel *label, const char *key)
{
    label->setText(orvex::tr(key));
    lang().register_widget(label, QString::fromLatin1(key), LanguageManager::TextRole::Text);
}

void Captions::set_accessible_name(QWidget *control, const char *key)
{
    control->setAccessibleName(orvex::tr(key));
    lang().register_widget(control, QString::fromLatin1(key), LanguageManager::TextRole::AccessibleName);
}

QString Captions::tab_text(const char *key)
{
    return TextFormat::escaped(orvex::tr(key));
}

} // namespace orvex
