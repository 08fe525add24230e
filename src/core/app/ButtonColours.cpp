#include "app/ButtonColours.h"

#include "app/ThemePalette.h"
#include "i18n/Catalogue.h"
#include "i18n/TextFormat.h"

#include <initializer_list>

namespace orvex {

namespace {

struct Rule
{
    std::initializer_list<const char16_t *> marks;
    const char *background; // nullptr: the scheme's button colours
    const char *text;       // nullptr: the scheme's main text
};

// Light scheme, first rule that holds.
const Rule light_rules[] = {
    {{u"⬇️", u"Download", u"Start"}, "#27ae60", "white"},
    {{u"📋", u"Get", u"Fetch"}, "#4CAF50", "white"},
    {{u"📁", u"Change", u"Folder"}, "#3498db", "white"},
    {{u"▶️", u"Play"}, "#2ecc71", "white"},
    {{u"🌙", u"☀️", u"Dark", u"Light", u"🇺🇸", u"🇸🇦"}, "#34495e", "white"},
    {{u"🔙", u"Background"}, "#f0f0f0", nullptr},
    {{u"🔄", u"Refresh"}, "#FF9800", "white"},
    {{u"❌", u"Cancel"}, "#e74c3c", "white"},
    {{u"🔍", u"Search"}, "#3498db", "white"},
    {{u"📥", u"Download"}, "#9b59b6", "white"},
    {{u"🧩", u"Plugins"}, "#9b59b6", "white"},
    {{u"⏰", u"Schedule", u"➕"}, "#27ae60", "white"},
    {{u"🧹", u"Clean"}, "#e74c3c", "white"},
    {{u"📊", u"Statistics"}, "#3498db", "white"},
    {{u"📂", u"Organize"}, "#f39c12", "white"},
    {{u"👁️", u"Preview"}, "#34495e", "white"},
    {{u"🗑️", u"Clear", u"Delete"}, "#e74c3c", "white"},
    {{u"↩️", u"Back"}, "#e74c3c", "white"},
    {{u"✅", u"Confirm"}, "#27ae60", "white"},
};

const Rule dark_rules[] = {
    {{u"Dark", u"Light"}, "#34495e", "white"},
    {{u"🇺🇸", u"🇸🇦"}, "#34495e", "white"},
    {{u"⬇️", u"Download"}, "#27ae60", "white"},
    {{u"❌", u"Cancel"}, "#c0392b", "white"},
};

template <std::size_t N>
ButtonColours::Colours decide(const Rule (&rules)[N], const QString &text, const ThemePalette &palette)
{
    for (std::size_t i = 0; i < N; ++i) {
        const Rule &rule = rules[i];
        for (const char16_t *mark : rule.marks) {
            if (!text.contains(QString::fromUtf16(mark)))
                continue;
            ButtonColours::Colours colours;
            colours.background = QColor(QLatin1String(rule.background));
            colours.text = rule.text ? QColor(QLatin1String(rule.text)) : palette.main_text;
            colours.rule = int(i) + 1;
            return colours;
        }
    }
    return {palette.button_background, palette.button_text, int(N) + 1};
}

} // namespace

ButtonColours::Colours ButtonColours::for_text(const QString &text, bool dark)
{
    const ThemePalette palette = ThemePalette::of(dark);
    // A button has the same colours in both languages: an Arabic caption from
    // the catalogue is judged by the English caption of the same text.
    QString shown = TextFormat::plain(text);
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    const QString english = Catalogue::builtin().english_of(shown);
    const QString judged = english.isEmpty() ? text : english;
    return dark ? decide(dark_rules, judged, palette) : decide(light_rules, judged, palette);
}

} // namespace orvex
