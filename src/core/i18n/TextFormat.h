#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace orvex {

// Text shaping for the screen, in one place:
// - fill: the named placeholders of a catalogue text: "{count}" takes the
//   value's text; "{p:.1f}" takes a number with one decimal. Placeholders
//   without a value stay as they are.
// - caption: a text for a button, tab, radio button, check box, group
//   title or menu entry, where Qt reads "&" as the mark of a keyboard
//   shortcut: "&" is doubled so that it shows as written ("Search &
//   Download"); the text is then ordered as below.
// - escaped: "&" doubled only, for a tab's label (tabs keep their own order).
// - ordered: a text that holds Arabic, set apart as a whole in a first-strong
//   isolate. A label takes its reading direction from its own text, but a
//   button, a group title, a combo box entry or a menu entry is drawn in the
//   direction of its widget; inside the isolate "أدوات yt-dlp" and
//   "صورة (PNG)" read right to left in a left-to-right window as well as in a
//   mirrored one. Texts without Arabic (every English caption) stay as they
//   are.
// - plain: the text without the invisible direction marks the above add.
// - isolate / isolate_ltr: a run that is not part of the sentence's own
//   language (a version, a number with its unit, a file name; a path or an
//   address) set apart with Unicode directional isolates, so that inside an
//   Arabic sentence "5.1.9-0+deb12u1" and "/home/user/Videos" keep their order
//   and do not reorder the words around them. isolate lets the run's first
//   strong letter choose its direction; isolate_ltr is always left to right
//   (paths and addresses, whose separators must read from the left even when
//   a folder name is Arabic). Invisible; harmless in English.
// - right_to_left: an Arabic sentence that opens with a Latin word ("FFmpeg
//   مثبت", "yt-dlp مثبت") would be laid out as a left-to-right paragraph with
//   its words out of order; a right-to-left mark in front makes it read as the
//   Arabic sentence it is. Texts without Arabic, or that open with it, stay as
//   they are.
class TextFormat
{
public:
    static QString fill(const QString &text, std::initializer_list<std::pair<QString, QVariant>> values);

    static QString caption(const QString &text);
    static QString escaped(const QString &text);
    static QString ordered(const QString &text);
    static QString plain(const QString &text);

    static constexpr char16_t first_strong_isolate = u'\u2068';
    static constexpr char16_t left_to_right_isolate = u'\u2066';
    static constexpr char16_t right_to_left_isolate = u'\u2067';
    static constexpr char16_t pop_directional_isolate = u'\u2069';
    static QString isolate(const QString &run);
    static QString isolate_ltr(const QString &run);

    static constexpr char16_t right_to_left_mark = u'\u200F';
    static QString right_to_left(const QString &text);
};

} // namespace orvex
