// The window as people see and hear it: what a screen reader says, captions
// that fit, "&" as written, and Arabic sentences whose versions and paths
// keep their order.

#include "ComboItems.h"
#include "ShownCaption.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/BatchDownloadTab.h"
#include "batch/SchedulerTab.h"
#include "batch/StatisticsTab.h"
#include "extras/SubtitlesTab.h"
#include "extras/ThumbnailsTab.h"
#include "extras/TranslationTab.h"
#include "convert/ConvertTab.h"
#include "download/DownloadTab.h"
#include "extras/OrganizerTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/PlayerControls.h"
#include "playback/StreamDialog.h"
#include "search/SearchFormatChoices.h"
#include "search/SearchJobs.h"
#include "search/SearchResultCard.h"
#include "search/SearchTab.h"
#include "tools/ToolCheck.h"
#include "tools/ToolStatus.h"
#include "tools/ToolsTab.h"
#include "ModalAnswerer.h"
#include "batch/ScheduleText.h"
#include "download/QualityEntries.h"
#include "download/VideoInfoText.h"
#include "extras/FileOrganizer.h"
#include "extras/OrganizerText.h"
#include "search/SearchFormatChoices.h"

#include <QAbstractButton>
#include <QDir>
#include <QAccessible>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMap>
#include <QTreeWidget>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextLayout>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

using namespace orvex;

namespace {

// What a screen reader says a widget is called.
QString accessible_name(QWidget *widget)
{
    // Qt returns a null interface for a widget it cannot describe. The marker text then makes the
    // comparison in a test fail with a readable value instead of crashing on the null pointer.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Undoes the "&" doubling for group boxes and buttons before the text is compared with the
// catalogue. It takes a QObject so that the objects registered with the language manager can be
// passed as they are.
QString displayed_caption(QObject *widget)
{
    // A group box keeps its caption as "title", not "text", so the property lookup at the end
    // would give an empty string for it.
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return test::shown_caption(group->title());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return test::shown_caption(button->text());
    // Labels and other kinds are read as they stand, with no "&" handling. An object without a
    // "text" property yields an invalid variant and so an empty string.
    return widget->property("text").toString();
}

// Whether `left` is drawn wholly to the left of `right` when a widget laid out
// in `direction` draws `text` on one line, as buttons, group titles, combo box
// entries and menus draw their captions (each run at least two characters).
bool drawn_left_of(const QString &text, const QString &left, const QString &right, Qt::LayoutDirection direction,
                   const QFont &font = QFont())
{
    // The text is laid out off screen with Qt's own bidirectional ordering, so the answer comes
    // from where the runs land and not from the order of the characters in the string.
    QTextLayout layout(text, font);
    QTextOption option;
    // The base direction decides the order of runs and the place of neutral characters such as
    // spaces and brackets. It has to be in the option before layout begins, or the default
    // direction is used.
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that a caption stays on one line. If it wrapped, the x positions of the two runs
    // could belong to different lines and could not be compared.
    line.setLineWidth(100000);
    layout.endLayout();
    // The cursor inside a run: at its edges it may stand on either side of a neighbouring run.
    auto extent = [&](const QString &run) {
        // The first occurrence counts. For a run that is missing, indexOf gives -1, the loop below
        // does not run, and low stays above high, which the final test treats as a failure.
        const qsizetype from = text.indexOf(run);
        qreal low = std::numeric_limits<qreal>::max();
        qreal high = std::numeric_limits<qreal>::lowest();
        // Visits the cursor positions strictly inside the run. For "yt-dlp" at position 0 these
        // are 1 to 5; a run of one character would have none, hence the minimum of two.
        for (qsizetype i = from + 1; from >= 0 && i < from + run.size(); ++i) {
            const qreal x = line.cursorToX(int(i));
            // Both ends are tracked because x falls as i rises in an Arabic run and grows in a
            // Latin one.
            low = std::min(low, x);
            high = std::max(high, x);
        }
        return std::pair{low, high};
    };
    const auto [left_low, left_high] = extent(left);
    const auto [right_low, right_high] = extent(right);
    // The first two comparisons reject runs that were not found, whose extent is still inverted.
    // The last one is strict: two runs that touch or overlap do not count as being in order.
    return left_low <= left_high && right_low <= right_high && left_high < right_low;
}

struct ShownText
{
    // Class name, a space and the object name, as "QLabel status_label". It identifies the widget
    // in a failure message, and one test also matches its ending to leave the language button out.
    QString where;
    QString text;
};

// Every text the widgets under `root` show while visible: captions, group
// titles, combo box items, tab captions, column headers, list rows, the
// placeholder of an empty entry and what a read-only text box holds.
QList<ShownText> shown_texts(QWidget *root)
{
    QList<ShownText> texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren gives the descendants but not the widget itself, so a root that shows text of
    // its own would be missed without this.
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        // Widgets on a tab page that is not in front are not visible, so a caller has to bring a
        // page forward first or its texts are silently left out.
        if (!widget->isVisible())
            continue;
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        auto add = [&texts, &where](const QString &text) {
            // Blank texts say nothing about the language and would only clutter the list. The text
            // itself is stored untrimmed.
            if (!text.trimmed().isEmpty())
                texts.append({where, text});
        };
        // The first matching kind decides how a widget is read. A widget of a kind not in this
        // chain adds nothing, so a new kind of control in the window needs a branch here to be
        // checked.
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            add(label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            add(test::shown_caption(button->text()));
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            add(test::shown_caption(group->title()));
        } else if (auto *box = qobject_cast<QComboBox *>(widget)) {
            // The entries of the list are added, not just the current one, so a wrong text is
            // found without opening the box.
            for (const QString &item : test::combo_items(box))
                add(item);
        } else if (auto *bar = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < bar->count(); ++i)
                add(test::shown_caption(bar->tabText(i)));
        } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                add(tree->headerItem()->text(column));
        } else if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            for (int column = 0; column < table->columnCount(); ++column)
                if (table->horizontalHeaderItem(column))
                    add(table->horizontalHeaderItem(column)->text());
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            for (int row = 0; row < list->count(); ++row)
                add(list->item(row)->text());
        } else if (auto *entry = qobject_cast<QLineEdit *>(widget)) {
            // What stands in an entry may be the user's own text or a path, so only the
            // placeholder, which the program supplies, is taken, and only while it shows.
            if (entry->text().isEmpty())
                add(entry->placeholderText());
        } else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
            add(edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText());
        }
    }
    return texts;
}

// The Latin words an Arabic window may show: names of programs, sites and
// services, file formats and codecs, units. Paths, addresses, versions and
// numbers with units are taken out before the words are looked at.
bool latin_word_allowed_in_arabic(const QString &word)
{
    // Compared without regard to case, so "mp4" and "MP4" are one entry. A word is matched whole:
    // adding "Pro" does not let "Program" through.
    static const QStringList names{
        u"yt-dlp"_qs, u"FFmpeg"_qs, u"ffplay"_qs, u"ffprobe"_qs, u"mpv"_qs, u"VLC"_qs, u"YouTube"_qs, u"Google"_qs,
        u"Bing"_qs, u"MyMemory"_qs, u"LibreTranslate"_qs, u"Lingva"_qs, u"DeepL"_qs, u"Orvex"_qs, u"Downloader"_qs,
        u"Pro"_qs, u"Qt"_qs, u"Linux"_qs, u"Windows"_qs, u"macOS"_qs, u"GitHub"_qs, u"Vimeo"_qs, u"Dailymotion"_qs,
        u"TikTok"_qs, u"Facebook"_qs, u"Instagram"_qs, u"Twitter"_qs, u"SoundCloud"_qs, u"espeak-ng"_qs, u"Python"_qs,
        u"MP4"_qs, u"MP3"_qs, u"M4A"_qs, u"MKV"_qs, u"AVI"_qs, u"MOV"_qs, u"WMV"_qs, u"FLV"_qs, u"WEBM"_qs, u"3GP"_qs,
        u"OGG"_qs, u"WAV"_qs, u"FLAC"_qs, u"AAC"_qs, u"OPUS"_qs, u"Vorbis"_qs, u"H.264"_qs, u"H.265"_qs, u"VP9"_qs,
        u"AV1"_qs, u"AVC"_qs, u"HEVC"_qs, u"PNG"_qs, u"JPG"_qs, u"JPEG"_qs, u"WebP"_qs, u"SRT"_qs, u"VTT"_qs,
        u"ASS"_qs, u"HD"_qs, u"URL"_qs, u"ID"_qs, u"JSON"_qs, u"MB"_qs, u"KB"_qs, u"GB"_qs, u"MiB"_qs, u"KiB"_qs,
        u"kbps"_qs, u"fps"_qs, u"px"_qs, u"Hz"_qs, u"B"_qs, u"SD"_qs, u"2K"_qs, u"4K"_qs,
        u"iPhone"_qs, u"Mac"_qs, u"Microsoft"_qs, u"Flash"_qs, u"Yandex"_qs, u"Fedora"_qs,
        // yt-dlp's format choices, shown as the program passes them
        u"best"_qs, u"worst"_qs, u"bestvideo"_qs, u"bestaudio"_qs};
    // Lets "720p", "4k", "640x360" and a bare "18" through. "12MB" written without a space does
    // not match, as only p, k, K or a second dimension may follow the digits.
    static const QRegularExpression number_with_unit(u"^\\d+(p|k|K|x\\d+)?$"_qs);
    // One name part, one dot and one of the listed extensions: "clip_converted.mp4" passes,
    // "a.b.mp4" does not because the name part allows no dot.
    static const QRegularExpression file_name(u"^[\\w-]+\\.(mp4|mkv|webm|mp3|m4a|srt|vtt|jpg|png)$"_qs);
    return names.contains(word, Qt::CaseInsensitive) || number_with_unit.match(word).hasMatch()
           || file_name.match(word).hasMatch();
}

// The words of `text` that an Arabic window should not show.
QStringList stray_latin_words(QString text)
{
    // A slash, backslash or "@" takes the whole run up to the next space with it, so the folder
    // names inside a path are not looked at one by one.
    static const QRegularExpression path_or_address(u"\\S*[/\\\\]\\S*|\\S+@\\S+"_qs);
    // Needs at least one dot between digits and then swallows the suffix. "5.1.9-0+deb12u1" goes
    // as a whole; without the tail, "deb12u1" would be left behind as a stray word. "129.5kbps" is
    // removed the same way.
    static const QRegularExpression version(u"\\b\\d+(\\.\\d+)+[\\w.+~-]*"_qs);
    // Dots, hyphens and apostrophes are allowed inside a word but not at its ends, so "H.264" and
    // "yt-dlp" stay whole while the full stop in "FFmpeg." is left off. The second alternative
    // catches single letters.
    static const QRegularExpression latin_word(u"[A-Za-z0-9][A-Za-z0-9._'-]*[A-Za-z0-9]|[A-Za-z]"_qs);
    // Commands to type, and the language code in front of a language's name ("ar - العربية").
    static const QRegularExpression command_line(u"^sudo .*$"_qs, QRegularExpression::MultilineOption);
    // Without the multiline option "^" means the start of the whole text, so two letters and a
    // dash further inside are still examined.
    static const QRegularExpression language_code(u"^[a-z]{2} - "_qs);
    // The invisible marks that keep runs in order are no words.
    static const QRegularExpression direction_marks(u"[\u200e\u200f\u2066-\u2069]"_qs);
    // Has to come first: an isolate mark in front of "ar - " or "sudo" would keep the anchored
    // patterns below from matching at the start.
    text.remove(direction_marks);
    text.remove(command_line);
    text.remove(language_code);
    // Taken out as a phrase because "HD" is an allowed word and "Full" is not. "Full" in another
    // place still counts as stray.
    text.remove(u"Full HD"_qs);
    text.remove(path_or_address);
    text.remove(version);
    QStringList stray;
    for (const QRegularExpressionMatch &match : latin_word.globalMatch(text)) {
        const QString word = match.captured();
        // The word pattern also picks up plain numbers such as "2024". They belong to no language,
        // so a match without a Latin letter is passed over.
        bool has_letter = false;
        for (const QChar c : word)
            has_letter = has_letter || (c.isLetter() && c.unicode() < 0x80);
        if (has_letter && !latin_word_allowed_in_arabic(word))
            stray.append(word);
    }
    return stray;
}

// Asks for a letter as well as the script, so digits or punctuation from the Arabic blocks do not
// make a text count as Arabic. One letter is enough.
bool has_arabic_letter(const QString &text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic && c.isLetter())
            return true;
    return false;
}

} // namespace

// Each test builds its own window in one language, mostly once per row of languages_data, and
// reads the texts off the real widgets. Many tests then call toggle_language and repeat the
// checks, so that a caption set at start and one set by a switch are both covered. The expected
// texts come from the language manager at the moment of comparison, so they follow the switch too.
class TestWindowTexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> window_;
    // Replaced by each build together with window_ and not deleted by this class. Use it only
    // after a build, and do not keep pointers to its tabs across another one.
    YouTubeDownloaderApp *app_ = nullptr;

    // Leaves a shown window at its final size in the given language. The tests depend on this:
    // visibility, widths and heights mean nothing before the window has been exposed and laid out.
    void build(const char *language)
    {
        // The previous window goes first, so it is not around to react when the program folder and
        // the language change under it.
        window_.reset();
        AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
        // Set before the application object exists, so the window is created in this language.
        // Arriving at a language by a switch is a separate path, which the tests take with
        // toggle_language.
        lang().set_current_language(QLatin1String(language));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The checks for cut captions measure against this size. At a free size the layout could
        // grow to suit the text and hide a caption that is too long.
        window_->setFixedSize(WindowPlacement::final_size());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Shows the page that holds `widget`, in the main notebook and the Plugins one.
    static void bring_to_front(QWidget *widget)
    {
        // Climbs from the widget to the window without stopping at the first notebook found. For a
        // label on a Plugins sub-tab it selects the sub-tab first and then, further up, the
        // Plugins page in the main notebook.
        for (QWidget *page = widget; page; page = page->parentWidget()) {
            // QTabWidget keeps its pages in an inner stacked widget, so a page's notebook is its
            // grandparent. Both steps can be null near the top window, and indexOf rules out
            // children that are not pages.
            QWidget *stack = page->parentWidget();
            if (auto *tabs = qobject_cast<QTabWidget *>(stack ? stack->parentWidget() : nullptr);
                tabs && tabs->indexOf(page) >= 0)
                tabs->setCurrentWidget(page);
        }
    }

private Q_SLOTS:
    // Runs once before the first test, and so before a window is built.
    void initTestCase() { test::TestEnvironment::isolate(); }
    // Qt Test calls this after each test function and each data row, also when one failed, so no
    // window outlives the row that built it.
    void cleanup() { window_.reset(); }

    // "kind" names the TextFormat function to call. The expected strings hold the invisible marks
    // too, because a mark that is missing or doubled is what these rows are meant to find.
    void text_shaping_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The marks are spelled out as named strings since they cannot be seen in a literal. The
        // first-strong isolate takes its direction from its first strongly directional character;
        // the left-to-right one is fixed.
        const QString fsi(QChar(TextFormat::first_strong_isolate));
        const QString lri(QChar(TextFormat::left_to_right_isolate));
        const QString pdi(QChar(TextFormat::pop_directional_isolate));
        const QString rlm(QChar(TextFormat::right_to_left_mark));

        QTest::newRow("caption with &") << u"caption"_qs << u"🔍 Search & Download"_qs << u"🔍 Search && Download"_qs;
        // Each "&" is doubled, with no attempt to recognise a pair that is doubled already: two
        // become four. A text must therefore go through caption() once.
        QTest::newRow("caption with &&") << u"caption"_qs << u"a && b"_qs << u"a &&&& b"_qs;
        // A caption with Arabic in it is wrapped in an isolate, so its direction comes from its
        // own letters and not from the widget's layout direction.
        QTest::newRow("Arabic caption") << u"caption"_qs << u"تنزيل"_qs << fsi + u"تنزيل"_qs + pdi;
        QTest::newRow("Arabic caption with a Latin run")
            << u"caption"_qs << u"🔄 تنزيل yt-dlp"_qs << fsi + u"🔄 تنزيل yt-dlp"_qs + pdi;
        QTest::newRow("Arabic caption with &") << u"caption"_qs << u"بحث & تحميل"_qs << fsi + u"بحث && تحميل"_qs + pdi;
        // Without an Arabic letter no marks are added, and the English caption stays equal to the
        // catalogue text, which other tests compare exactly.
        QTest::newRow("English caption") << u"caption"_qs << u"🔄 Download yt-dlp"_qs << u"🔄 Download yt-dlp"_qs;
        QTest::newRow("English caption in brackets")
            << u"caption"_qs << u"Max Quality (PNG)"_qs << u"Max Quality (PNG)"_qs;
        // The right-to-left mark has to stay inside the isolate. It is the first strong character
        // there; without it "best" would be, and the entry would run left to right.
        QTest::newRow("Arabic entry behind a mark")
            << u"ordered"_qs << rlm + u"best (أفضل جودة)"_qs << fsi + rlm + u"best (أفضل جودة)"_qs + pdi;
        // A text that is one isolate from end to end is returned as it is, so ordered() may be
        // applied twice without piling up marks.
        QTest::newRow("entry ordered already")
            << u"ordered"_qs << fsi + u"أدوات yt-dlp"_qs + pdi << fsi + u"أدوات yt-dlp"_qs + pdi;
        // This text also begins with an opening mark and ends with a closing one, but they belong
        // to different isolates. Looking at the first and last character alone would mistake it
        // for wrapped; it needs an outer pair to hold both parts together.
        QTest::newRow("two isolates side by side")
            << u"ordered"_qs << fsi + u"أ"_qs + pdi + u" - "_qs + fsi + u"ب"_qs + pdi
            << fsi + fsi + u"أ"_qs + pdi + u" - "_qs + fsi + u"ب"_qs + pdi + pdi;
        QTest::newRow("entry without Arabic") << u"ordered"_qs << u"480.0 MB"_qs << u"480.0 MB"_qs;
        // The marks go, nested ones included, and the visible characters stay, here also the space
        // that stood before the inner isolate.
        QTest::newRow("marks taken away")
            << u"plain"_qs << fsi + rlm + u"best (أفضل جودة) "_qs + lri + u"/tmp"_qs + pdi + pdi
            << u"best (أفضل جودة) /tmp"_qs;
        // isolate() wraps text without Arabic too, unlike caption(): a version is put inside an
        // Arabic sentence, and its digits and punctuation must not be reordered by it.
        QTest::newRow("version") << u"isolate"_qs << u"5.1.9-0+deb12u1"_qs << fsi + u"5.1.9-0+deb12u1"_qs + pdi;
        // An empty text stays empty, so no pair of marks is left around nothing.
        QTest::newRow("nothing to isolate") << u"isolate"_qs << QString() << QString();
        // A path gets the fixed left-to-right isolate because its first strong letter may be
        // Arabic: with a first-strong isolate "/فيديو/clip" would be laid out right to left.
        QTest::newRow("path") << u"isolate_ltr"_qs << u"/home/user/فيديو"_qs << lri + u"/home/user/فيديو"_qs + pdi;
        // The emoji has no strong direction, so the "F" would make this sentence run left to
        // right. The mark in front supplies a right-to-left character before it.
        QTest::newRow("Arabic that opens with a Latin word")
            << u"right_to_left"_qs << u"✅ FFmpeg مثبت"_qs << rlm + u"✅ FFmpeg مثبت"_qs;
        // The first strong letter is Arabic already, so no mark is added.
        QTest::newRow("Arabic that opens with Arabic") << u"right_to_left"_qs << u"✅ الحالة: جاهز"_qs
                                                       << u"✅ الحالة: جاهز"_qs;
        QTest::newRow("Arabic after an emoji") << u"right_to_left"_qs << u"🔍 بحث وتحميل"_qs << u"🔍 بحث وتحميل"_qs;
        // Opening with a Latin word is not enough to get the mark; the text must also hold Arabic.
        QTest::newRow("no Arabic at all") << u"right_to_left"_qs << u"FFmpeg: ⚠️ Installed"_qs
                                          << u"FFmpeg: ⚠️ Installed"_qs;
    }

    // The last branch takes whatever kind is not named above it, which in these rows is
    // "right_to_left". A new kind needs its own branch before it.
    void text_shaping()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (kind == u"caption"_qs)
            QCOMPARE(TextFormat::caption(input), expected);
        else if (kind == u"isolate"_qs)
            QCOMPARE(TextFormat::isolate(input), expected);
        else if (kind == u"isolate_ltr"_qs)
            QCOMPARE(TextFormat::isolate_ltr(input), expected);
        else if (kind == u"ordered"_qs)
            QCOMPARE(TextFormat::ordered(input), expected);
        else if (kind == u"plain"_qs)
            QCOMPARE(TextFormat::plain(input), expected);
        else
            QCOMPARE(TextFormat::right_to_left(input), expected);
    }

    // A caption that mixes Arabic and Latin reads right to left on a widget
    // laid out in either direction: "yt-dlp" stands to the left of "أدوات".
    void mixed_captions_read_in_order_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        struct Row
        {
            const char *name;
            // "left" and "right" are places on the screen, not the order in the string: the run
            // written first in an Arabic caption is the one drawn on the right.
            QString caption, left, right;
        };
        // The combo entry passes through right_to_left first, because it opens with "best". In a
        // right-to-left line that first word then stands on the right, the opposite of the Latin
        // runs in the other rows.
        const Row rows[] = {
            {"group title", u"أدوات yt-dlp"_qs, u"yt-dlp"_qs, u"أدوات"_qs},
            {"button with an emoji", u"🔄 تنزيل yt-dlp"_qs, u"yt-dlp"_qs, u"تنزيل"_qs},
            {"radio button in brackets", u"أعلى جودة (PNG)"_qs, u"PNG"_qs, u"جودة"_qs},
            {"combo entry opening with Latin", TextFormat::right_to_left(u"best (أفضل جودة)"_qs), u"أفضل"_qs,
             u"best"_qs},
        };
        // Four captions in two directions make eight rows. The widget's direction must not change
        // the result, so the expected places are the same for both.
        for (const Row &row : rows) {
            QTest::addRow("%s, left to right", row.name) << row.caption << row.left << row.right << Qt::LeftToRight;
            QTest::addRow("%s, right to left", row.name) << row.caption << row.left << row.right << Qt::RightToLeft;
        }
    }

    void mixed_captions_read_in_order()
    {
        QFETCH(QString, caption);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(Qt::LayoutDirection, direction);
        // The isolate marks are put around the caption and not inside it, so both runs are still
        // found in the shaped text by a plain search.
        QVERIFY(drawn_left_of(TextFormat::caption(caption), left, right, direction));
        QVERIFY(drawn_left_of(TextFormat::ordered(caption), left, right, direction));
    }

    // The captions the window ends with, of every kind of widget: in Arabic the
    // Latin run stands where an Arabic reader expects it, in English the
    // caption is the catalogue text as it is; before and after a switch.
    void mixed_captions_on_every_kind_of_widget_data() { languages_data(); }
    void mixed_captions_on_every_kind_of_widget()
    {
        QFETCH(QString, language);
        // Turns the fetched string back into a literal, since build() takes a plain C string. A
        // value other than "ar" builds the English window.
        build(language == u"ar"_qs ? "ar" : "en");
        struct Shown
        {
            const char *kind;
            QWidget *widget;
            // A function and not a stored string: the caption has to be read again in the second
            // round, after the switch has replaced it.
            std::function<QString()> text;
            const char *key;
            QString left, right;   // in Arabic
            // False for a caption that is checked only in the language the window was built in;
            // the second round skips it.
            bool follows_switch = true;
        };
        // Looked up by object name, so renaming the button breaks this test. The pointer is held
        // as a plain widget for the table, and the cast back below is sound because findChild
        // matched the type.
        QWidget *png_radio = app_->thumbnails_tab->findChild<QRadioButton *>(u"thumbnail_quality_max"_qs);
        QVERIFY(png_radio);
        const Shown shown[] = {
            {"group title", app_->tools_tab->ytdlp_frame, [this] { return app_->tools_tab->ytdlp_frame->title(); },
             "ytdlp_tools", u"yt-dlp"_qs, u"أدوات"_qs},
            {"button", app_->tools_tab->update_ytdlp_button,
             [this] { return app_->tools_tab->update_ytdlp_button->text(); }, "download_ytdlp", u"yt-dlp"_qs,
             u"تنزيل"_qs},
            {"radio button", png_radio, [png_radio] { return static_cast<QRadioButton *>(png_radio)->text(); },
             "max_quality", u"PNG"_qs, u"جودة"_qs, false},
            {"combo box entry", app_->batch_tab->batch_quality_combo,
             [this] { return app_->batch_tab->batch_quality_combo->itemText(0); }, "best_quality", u"أفضل"_qs,
             u"best"_qs},
        };
        // Round 0 checks the window as built, round 1 after a switch. With both data rows, each
        // language is seen as the starting one and as the one switched to.
        for (int round = 0; round < 2; ++round) {
            // Asked from the language manager and not from the data row, because in round 1 the
            // row names the other language.
            const bool arabic = lang().current_language() == u"ar"_qs;
            for (const Shown &item : shown) {
                if (round > 0 && !item.follows_switch)
                    continue;
                const QString text = item.text();
                if (!arabic) {
                    // Qualified on purpose: inside a QObject class a bare tr() would be QObject's
                    // own translation function, not the catalogue lookup.
                    QCOMPARE(text, orvex::tr(item.key));
                    continue;
                }
                // Both base directions are tried on the final text with the widget's own font, so
                // the order is shown to come from the marks in the caption and not from the layout
                // of the window.
                for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
                    QVERIFY2(drawn_left_of(text, item.left, item.right, direction, item.widget->font()),
                             qPrintable(QString::fromLatin1(item.kind) + u": "_qs + text));
            }
            app_->toggle_language();
        }
    }

    // A status line with a long message shows all of it inside the window.
    void long_status_lines_show_whole_data() { languages_data(); }
    void long_status_lines_show_whole()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        const QList<QLabel *> lines{app_->download_tab->status_label,     app_->search_tab->search_status_lbl,
                                    app_->batch_tab->batch_status_label,  app_->subtitles_tab->subtitle_status_label,
                                    app_->thumbnails_tab->thumbnail_status_label,
                                    app_->convert_view->convert_status_label,
                                    app_->translation_view->translation_status_label};
        // Six sentences fill several lines, and the path at the end offers no space to wrap at.
        // The first makes a label too low show up, the second one too narrow.
        const QString message = orvex::tr("error_prefix") + u' '
                                + QStringList(6, orvex::tr("download_failed_check_url")).join(u' ')
                                + u" /home/user/Videos/a-long-folder-name/another-one/clip.mp4"_qs;
        // Labels that fail are collected by name, so one run reports them together instead of
        // stopping at the first.
        QStringList cut;
        for (QLabel *line : lines) {
            // A label on a hidden page is not visible and may not have its real size, so its page
            // is brought forward before the text is set.
            bring_to_front(line);
            line->setText(message);
            // The room the text needs, laid out as the label lays it out, against the room it has.
            auto whole = [line, &message] {
                const QRect room = line->contentsRect();
                // Without the wrap flag boundingRect would measure one endless line. With it the
                // text grows in height instead, which is why height is compared as well as width.
                const int flags = int(line->alignment()) | (line->wordWrap() ? int(Qt::TextWordWrap) : 0);
                const QRect needed = line->fontMetrics().boundingRect(room, flags, message);
                return line->isVisible() && needed.width() <= room.width() && needed.height() <= room.height();
            };
            // A label can be large enough for its text and still reach past the window's edge, so
            // its rectangle is also compared in the window's coordinates.
            const QRect in_window(line->mapTo(window_.get(), QPoint(0, 0)), line->size());
            if (!QTest::qWaitFor(whole, 2000) || !window_->rect().contains(in_window))
                cut << line->objectName();
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_qs)));
    }

    // The buttons of a page stand equally tall, those in larger type and the
    // rest, in both schemes.
    void buttons_of_a_page_share_one_height_data() { languages_data(); }
    void buttons_of_a_page_share_one_height()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        QList<QWidget *> pages;
        for (int i = 0; i < app_->notebook->count(); ++i) {
            // The Plugins page is a frame around another notebook. Its sub-pages are added one by
            // one below and are compared separately.
            if (app_->notebook->widget(i) != app_->plugins_tab)
                pages << app_->notebook->widget(i);
        }
        for (int i = 0; i < app_->plugins_notebook->count(); ++i)
            pages << app_->plugins_notebook->widget(i);
        // The toggle at the end of each pass gives one pass per scheme and leaves the window in
        // the scheme it started with.
        for (int scheme = 0; scheme < 2; ++scheme) {
            for (QWidget *page : std::as_const(pages)) {
                bring_to_front(page);
                // Lets the layout and style events of the newly shown page run, as heights read
                // before that may be old.
                QApplication::processEvents();
                // Button names grouped by height. One key means the heights agree, none means the
                // page shows no button, and two or more fail the test with a list such as "32 px
                // a,b; 36 px c".
                QMap<int, QStringList> by_height;
                for (QPushButton *button : page->findChildren<QPushButton *>()) {
                    // Hidden buttons are left out, since the layout does not size them along with
                    // the others.
                    if (button->isVisible())
                        by_height[button->height()] << button->objectName();
                }
                QVERIFY2(by_height.size() <= 1,
                         qPrintable(page->objectName() + u": "_qs + [&] {
                                          QStringList shown;
                                          for (auto it = by_height.cbegin(); it != by_height.cend(); ++it)
                                              shown << QString::number(it.key()) + u" px "_qs + it.value().join(u","_qs);
                                          return shown.join(u"; "_qs);
                                      }()));
            }
            app_->toggle_dark_mode();
        }
    }

    // The rows shared by the tests that run once per language. Qt Test finds data by the name of
    // the function plus "_data", so each test has a small forwarder to this one; the column name
    // must match their QFETCH.
    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("arabic") << u"ar"_qs;
        QTest::newRow("english") << u"en"_qs;
    }

    // A screen reader reads what the status line and the tool line show, as
    // they change; controls without a caption are named, in the language in use.
    void screen_readers_hear_the_texts_shown_data() { languages_data(); }
    void screen_readers_hear_the_texts_shown()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        DownloadTab *tab = app_->download_tab;

        tab->status_label->setText(lang().get("found_formats") + u": 2 video, 1 audio"_qs);
        QCOMPARE(accessible_name(tab->status_label), tab->status_label->text());
        // The version carries a line break, as output read from a program would. The expected text
        // is taken from the finished status line, so the test does not depend on how that line is
        // worded.
        const ToolCheck ok{ToolCheck::State::Ok, u"2024.01.01\n"_qs, QString()};
        const ToolStatus::Part line = ToolStatus::status_line(ok, true, ok);
        tab->ffmpeg_status_label->setText(line.text);
        QCOMPARE(accessible_name(tab->ffmpeg_status_label), line.text);
        // Guards against a name fixed at start: had the label been given its first text as an
        // explicit accessible name, the reader would go on saying that the check is running.
        QVERIFY(accessible_name(tab->ffmpeg_status_label) != lang().get("checking_ffmpeg"));

        // The direction marks are removed from both sides because they are not spoken, and
        // shown_caption undoes the doubled "&", so what is compared is the words.
        for (QAbstractButton *button : tab->findChildren<QAbstractButton *>())
            QCOMPARE(TextFormat::plain(accessible_name(button)), TextFormat::plain(test::shown_caption(button->text())));
        // An entry or box has no caption to fall back on, so its name must have been set, and is
        // compared with the catalogue text.
        QCOMPARE(accessible_name(tab->url_entry), lang().get("video_url"));
        QCOMPARE(accessible_name(tab->format_combobox), lang().get("video_quality"));
        QCOMPARE(accessible_name(tab->audio_format_combobox), lang().get("audio_quality"));

        // After a switch the names follow the other language.
        app_->toggle_language();
        // get() is called again after the switch and returns the other language, so a name that
        // was set once at start fails here.
        QCOMPARE(accessible_name(tab->url_entry), lang().get("video_url"));
        QCOMPARE(accessible_name(tab->format_combobox), lang().get("video_quality"));
        QCOMPARE(accessible_name(tab->status_label), tab->status_label->text());
        QCOMPARE(accessible_name(tab->lang_btn), tab->lang_btn->text());

        // A picture in the thumbnail box is named; a text there is its own name.
        QCOMPARE(accessible_name(tab->thumbnail_label), tab->thumbnail_label->text());
        // The picture is put straight into the tab and resize_thumbnail is called by hand, so the
        // label shows an image without a download.
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        tab->original_thumbnail = picture;
        tab->resize_thumbnail();
        // With a picture in place the label has no text to serve as its name, so the catalogue
        // text has to take over.
        QCOMPARE(accessible_name(tab->thumbnail_label), lang().get("video_thumbnail"));
        // Back to the language of the data row, which the checks of the other tabs below rely on
        // only through get().
        app_->toggle_language();
        QCOMPARE(accessible_name(tab->thumbnail_label), lang().get("video_thumbnail"));

        // The Search tab's controls, and a result card's picture once it shows.
        SearchTab *search = app_->search_tab;
        QCOMPARE(accessible_name(search->search_entry), lang().get("search_field"));
        // A combo box's name on Linux is its value; its label reaches the screen reader as its buddy.
        QCOMPARE(search->search_count_combo->accessibleName(), lang().get("results_count"));
        QCOMPARE(search->search_platform_combo->accessibleName(), lang().get("platform"));
        QCOMPARE(search->search_count_label->buddy(), search->search_count_combo);
        QCOMPARE(search->search_platform_label->buddy(), search->search_platform_combo);
        // The batch tab's list and quality box.
        BatchDownloadTab *batch = app_->batch_tab;
        QCOMPARE(accessible_name(batch->batch_links_text), lang().get("enter_links"));
        QCOMPARE(batch->batch_quality_combo->accessibleName(), lang().get("video_quality"));
        QCOMPARE(batch->quality_label->buddy(), batch->batch_quality_combo);
        QCOMPARE(accessible_name(search->search_results_canvas), lang().get("search_results"));
        // The scheduler's inputs and lists.
        SchedulerTab *scheduler = app_->scheduler_tab;
        QCOMPARE(accessible_name(scheduler->schedule_url_entry), lang().get("video_url"));
        QCOMPARE(accessible_name(scheduler->schedule_date_entry), lang().get("date"));
        QCOMPARE(accessible_name(scheduler->schedule_time_entry), lang().get("time"));
        QCOMPARE(scheduler->schedule_quality_combo->accessibleName(), lang().get("video_quality"));
        QCOMPARE(scheduler->quality_label->buddy(), scheduler->schedule_quality_combo);
        QCOMPARE(scheduler->date_label->buddy(), scheduler->schedule_date_entry);
        QCOMPARE(accessible_name(scheduler->schedule_tree), lang().get("scheduled_downloads"));
        QCOMPARE(accessible_name(app_->statistics_tab->stats_tree), lang().get("recent_downloads"));
        QCOMPARE(accessible_name(app_->subtitles_tab->subtitle_url_entry), lang().get("video_url"));
        QCOMPARE(accessible_name(app_->subtitles_tab->subtitles_listbox), lang().get("available_subtitles"));
        QCOMPARE(accessible_name(app_->thumbnails_tab->thumbnail_url_entry), lang().get("video_url"));
        QCOMPARE(accessible_name(app_->organizer_tab->organizer_results_text), lang().get("results"));
        // A title is enough for a card. Its picture label first carries the loading text, and the
        // name must change once a picture is set.
        SearchResultCard *card = search->render_search_card({{u"title"_qs, u"Clip"_qs}});
        QCOMPARE(accessible_name(card->image_label), lang().get("loading_thumbnail"));
        // 120 by 68 keeps the 16:9 shape of the 320 by 180 picture: 180 * 120 / 320 is 67.5,
        // rounded up.
        card->set_thumbnail(picture.scaled(120, 68));
        QCOMPARE(accessible_name(card->image_label), lang().get("video_thumbnail"));
        // The card was made before this switch, so this also shows that cards already in the list
        // are renamed and not just new ones.
        app_->toggle_language();
        QCOMPARE(accessible_name(search->search_entry), lang().get("search_field"));
        QCOMPARE(accessible_name(card->image_label), lang().get("video_thumbnail"));
    }

    // At the window's fixed size every caption of the Download, Search and
    // Tools tabs shows whole, in both languages; on the Search tab also a
    // result card with its options panel, and the search button while it searches.
    void captions_fit_data() { languages_data(); }
    void captions_fit()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        // The card is given a long title and a duration of over an hour (3725 seconds), since a
        // short record would leave room to spare and prove little about the fit.
        SearchResultCard *card = app_->search_tab->render_search_card(
            {{u"title"_qs, u"A result whose title is long enough to be cut at sixty characters"_qs},
             {u"duration"_qs, 3725},
             {u"uploader"_qs, u"Some uploader"_qs},
             {u"webpage_url"_qs, u"http://127.0.0.1:9/watch"_qs}});
        // One choice with picture and sound and one with sound only, so that both parts of the
        // options panel have something to lay out. The last field, the resolution, stays empty for
        // sound.
        SearchFormatChoices choices;
        choices.combined.append({u"[ID: 18] ✅ Video+Audio | 640x360 | MP4 | 💾 12.5 MIB"_qs, u"18"_qs, u"combined"_qs,
                                 u"640x360"_qs});
        choices.audio.append({u"[ID: 140] 🎵 Audio only | 129.5kbps | M4A | 💾 3.1 MIB"_qs, u"140"_qs, u"audio"_qs, QString()});
        app_->search_jobs->show_search_download_options(card, choices);
        // No search runs here, so the caption the button has during one is set by hand. It goes
        // through caption() so that the marks and "&" are part of the measured text.
        app_->search_tab->search_btn->setText(TextFormat::caption(lang().get("searching")));
        // The element type is written out because the tabs are pointers to different classes, from
        // which a braced list could not deduce a common one.
        for (QWidget *page : std::initializer_list<QWidget *>{app_->download_tab, app_->search_tab, app_->tools_tab,
                                                              app_->batch_tab, app_->scheduler_tab,
                                                              app_->statistics_tab, app_->subtitles_tab,
                                                              app_->thumbnails_tab, app_->organizer_tab}) {
            // indexOf gives -1 for a page of the main notebook. A Plugins page needs both
            // notebooks switched, or it stays hidden and its widgets are skipped as not visible.
            if (app_->plugins_notebook->indexOf(page) >= 0) {
                app_->notebook->setCurrentWidget(app_->plugins_tab);
                app_->plugins_notebook->setCurrentWidget(page);
            } else {
                app_->notebook->setCurrentWidget(page);
            }
            QCoreApplication::processEvents();
            // A text that arrived meanwhile (the tools' status) is measured laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (QWidget *widget : page->findChildren<QWidget *>()) {
                // Buttons and labels report in their size hint the room their whole text needs, so
                // a smaller width means a cut caption.
                const bool captioned = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget);
                if (!captioned || !widget->isVisible())
                    continue;
                if (auto *label = qobject_cast<QLabel *>(widget); label && label->wordWrap())
                    continue;   // wraps instead of being cut
                // The message gives the actual and the needed width, which tells how much a
                // caption or its column has to change.
                QVERIFY2(widget->width() >= widget->sizeHint().width(),
                         qPrintable(widget->objectName() + u" \""_qs + widget->property("text").toString() + u"\" is "_qs
                                    + QString::number(widget->width()) + u" wide, needs "_qs
                                    + QString::number(widget->sizeHint().width())));
            }
        }
    }

    // The Convert tab with its audio rows, then its video rows with the
    // custom size: every caption shows whole, and every box and entry is
    // named for screen readers, also after a language switch.
    void convert_tab_texts_data() { languages_data(); }
    void convert_tab_texts()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        ConvertTab *tab = app_->convert_view;
        app_->notebook->setCurrentWidget(tab);
        // The two file types show different rows, and only visible widgets are measured, so each
        // type gets its own pass.
        for (const bool video : {false, true}) {
            tab->set_file_type(video ? u"video"_qs : u"audio"_qs);
            tab->video_resolution_combo->setCurrentIndex(6);
            // Set by hand, as no conversion runs: the finished message is a long line the tab has
            // to hold. It is the same English text in both languages.
            tab->convert_status_label->setText(u"✅ Conversion completed! | File: clip_converted.mp4 (0.1 MB)"_qs);
            QCoreApplication::processEvents();
            for (QWidget *widget : tab->findChildren<QWidget *>()) {
                const bool captioned = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget);
                if (!captioned || !widget->isVisible())
                    continue;
                if (auto *label = qobject_cast<QLabel *>(widget); label && label->wordWrap())
                    continue;
                QVERIFY2(widget->width() >= widget->sizeHint().width(),
                         qPrintable(widget->objectName() + u" \""_qs + widget->property("text").toString() + u"\" is "_qs
                                    + QString::number(widget->width()) + u" wide, needs "_qs
                                    + QString::number(widget->sizeHint().width())));
            }
        }
        // The names are checked in the language of the row and again after one switch; the second
        // toggle restores the first language.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(accessible_name(tab->file_path_entry), lang().get("file_path"));
            QCOMPARE(accessible_name(tab->save_path_entry), lang().get("save_folder"));
            // Each box with the catalogue key of its name. Keys repeat where an audio and a video
            // box share a label, so the key alone does not identify a box.
            const std::pair<QComboBox *, const char *> boxes[] = {
                {tab->audio_format_combo, "convert_to"},   {tab->audio_bitrate_combo, "bitrate"},
                {tab->audio_codec_combo, "audio_codec"},   {tab->video_format_combo, "convert_to"},
                {tab->video_resolution_combo, "resolution"}, {tab->video_codec_combo, "video_codec"},
                {tab->video_audio_codec_combo, "audio_codec"}};
            for (const auto &[box, key] : boxes) {
                QCOMPARE(box->accessibleName(), lang().get(key));
                // Relies on a naming rule: the label has the box's object name with "_combo"
                // replaced by "_label" and lies under the same parent. objectName() returns a
                // copy, so the box is not renamed. This check also keeps the next line from
                // following a null pointer.
                QVERIFY(box->parentWidget()->findChild<QLabel *>(box->objectName().replace(u"_combo"_qs, u"_label"_qs)));
                QCOMPARE(box->parentWidget()->findChild<QLabel *>(box->objectName().replace(u"_combo"_qs, u"_label"_qs))->buddy(),
                         box);
            }
            QCOMPARE(tab->file_path_label->buddy(), tab->file_path_entry);
            QCOMPARE(tab->save_folder_label->buddy(), tab->save_path_entry);
            // No particular wording is expected here, just that the entry is not nameless.
            QVERIFY(!accessible_name(tab->custom_width_entry).isEmpty());
            app_->toggle_language();
        }
    }

    // The play button's caption in each of its states fits its place in the row.
    void play_button_states_fit_data() { languages_data(); }
    void play_button_states_fit()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        QPushButton *button = app_->download_tab->play_button;
        // Three captions come from the catalogue and one is a fixed English text, so the Arabic
        // window is measured with that one as well.
        const QStringList captions = {TextFormat::caption(lang().get("play")), u"⏸️ Pause"_qs,
                                      TextFormat::caption(lang().get("resume_btn")),
                                      TextFormat::caption(lang().get("pause_btn"))};
        for (const QString &caption : captions) {
            button->setText(caption);
            // The row is laid out again some time after setText, once the event loop runs, so the
            // width is retried and not read at once.
            QTRY_VERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(caption + u" is "_qs + QString::number(button->width()) + u" wide, needs "_qs
                                    + QString::number(button->sizeHint().width())));
        }
    }

    // The stream dialog: every caption whole, the field and the quality box named.
    void stream_dialog_texts_data() { languages_data(); }
    void stream_dialog_texts()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        // The test needs this call to return with the dialog open, because it fetches and examines
        // the dialog afterwards. A blocking dialog would hold it here.
        app_->player_controls->stream_from_url_dialog();
        StreamDialog *dialog = app_->player_controls->stream_dialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowTitle(), lang().get("stream_dialog_title"));
        // The size is pinned because the widths below are judged inside it; a larger dialog could
        // pass with captions that do not fit this one.
        QCOMPARE(dialog->size(), QSize(650, 250));
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            // No test for visibility or word wrap here, unlike on the tabs: a hidden or wrapping
            // label in this dialog must have its full width as well.
            if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QLabel *>(widget))
                continue;
            QVERIFY2(widget->width() >= widget->sizeHint().width(),
                     qPrintable(widget->objectName() + u" \""_qs + displayed_caption(widget) + u"\" is "_qs
                                + QString::number(widget->width()) + u" wide, needs "_qs
                                + QString::number(widget->sizeHint().width())));
        }
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            QCOMPARE(TextFormat::plain(accessible_name(button)), TextFormat::plain(test::shown_caption(button->text())));
        QCOMPARE(accessible_name(dialog->url_entry), lang().get("enter_video_url"));
        QCOMPARE(dialog->prompt_label->buddy(), dialog->url_entry);
        QCOMPARE(dialog->quality_combobox->accessibleName(), lang().get("quality"));
        QCOMPARE(dialog->quality_label->buddy(), dialog->quality_combobox);
        // Closed by the test itself, so the dialog is not still open when cleanup() takes the
        // window down.
        dialog->reject();
    }

    // "&" in a catalogue text shows as "&" on buttons, check boxes, radio
    // buttons, group titles and tabs, never as the underline of a shortcut.
    void ampersands_show_as_written_data() { languages_data(); }
    void ampersands_show_as_written()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        for (int round = 0; round < 2; ++round) {
            int captions = 0;
            // Walks what the language manager has registered, so a newly registered caption is
            // covered without a change here. Entries with no widget or with another role, which
            // need not show the text as a caption, are passed over.
            for (const LanguageManager::Registration &registration : lang().widgets_to_update()) {
                if (!registration.widget || registration.role != LanguageManager::TextRole::Caption)
                    continue;
                // For "Search & Download" the button holds "&&", displayed_caption turns it back
                // to "&", and the result must equal the catalogue. A single "&" on the button
                // would be taken as a shortcut mark and fail.
                QCOMPARE(displayed_caption(registration.widget), lang().get(QStringView(registration.key)));
                ++captions;
            }
            // Without this the test would pass with an empty list, or with one whose entries were
            // all skipped.
            QVERIFY(captions > 10);
            // A tab is not a widget of its own, so its caption is read from the notebook by index.
            QCOMPARE(test::shown_caption(app_->notebook->tabText(app_->notebook->indexOf(app_->search_tab))), lang().get("tab_search"));
            QCOMPARE(test::shown_caption(app_->download_tab->video_audio_radio->text()), lang().get("video_audio"));
            app_->toggle_language();   // and again after a switch
        }
    }

    // Every page of the window, the Plugins sub-tabs and the stream dialog
    // included, shows its texts in the language in use: in Arabic no Latin
    // words beyond names, formats and units; in English no Arabic but the
    // language button's own name.
    void every_page_speaks_the_language_in_use_data() { languages_data(); }
    void every_page_speaks_the_language_in_use()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        const bool arabic = language == u"ar"_qs;
        // Gathered over the whole window and reported at the end, so one run lists the wrong texts
        // of each page.
        QStringList faults;
        // Checks what is visible under root at this moment. The caller brings the page forward
        // first; the events processed here let texts that are already on their way arrive.
        auto check = [&](QWidget *root, const QString &page) {
            QCoreApplication::processEvents();
            for (const ShownText &shown : shown_texts(root)) {
                // The space before the name makes the object name match as a whole, so a widget
                // with a longer name ending in "lang_btn" is still checked.
                if (shown.where.endsWith(u" lang_btn"_qs))
                    continue;   // names the other language in that language
                // The two languages are judged differently: an Arabic text may hold Latin names
                // and units, so its words are filtered, while in English a single Arabic letter is
                // a fault.
                if (arabic) {
                    const QStringList stray = stray_latin_words(shown.text);
                    if (!stray.isEmpty())
                        faults.append(page + u": "_qs + shown.where + u" \""_qs + shown.text + u"\" ("_qs
                                      + stray.join(u", "_qs) + u')');
                } else if (has_arabic_letter(shown.text)) {
                    faults.append(page + u": "_qs + shown.where + u" \""_qs + shown.text + u'"');
                }
            }
        };
        for (int i = 0; i < app_->notebook->count(); ++i) {
            app_->notebook->setCurrentIndex(i);
            QWidget *page = app_->notebook->currentWidget();
            if (page != app_->plugins_tab) {
                check(page, app_->notebook->tabText(i));
                continue;
            }
            // The root is the same Plugins page each time. Just its front sub-tab is visible, so
            // each pass reads one of them, and the sub-tab's caption goes into the message.
            for (int sub = 0; sub < app_->plugins_notebook->count(); ++sub) {
                app_->plugins_notebook->setCurrentIndex(sub);
                check(page, app_->plugins_notebook->tabText(sub));
            }
        }
        app_->notebook->setCurrentWidget(app_->convert_view);
        // Switching the file type changes which rows are visible, so the converter is read once
        // more with its video rows.
        app_->convert_view->set_file_type(u"video"_qs);
        check(app_->convert_view, u"converter, video"_qs);
        app_->player_controls->stream_from_url_dialog();
        StreamDialog *dialog = app_->player_controls->stream_dialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        check(dialog, u"stream dialog"_qs);
        dialog->reject();
        for (const QString &fault : std::as_const(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + u" texts in the other language"_qs));
    }

    // Texts made while the program works (a status, a box, a list's rows, a
    // quality entry) are in the language in use as well; in English they
    // read as before.
    void texts_made_while_working_data() { languages_data(); }
    void texts_made_while_working()
    {
        QFETCH(QString, language);
        build(language == u"ar"_qs ? "ar" : "en");
        const bool arabic = language == u"ar"_qs;
        // The order of the notes matters: the English checks at the end pick texts by position,
        // from 0 for the volume to 12 for the cancel message. A note added in between shifts those
        // after it.
        QList<ShownText> made;
        const auto note = [&made](const char *where, const QString &text) { made.append({QString::fromLatin1(where), text}); };

        app_->player_controls->adjust_volume(10);
        note("volume", app_->download_tab->status_label->text());
        // One record is reused, with its type changed between the notes. The extension stays
        // "mp4", which is why the sound entries below read "MP4" too.
        FormatRecord record;
        record.format_id = u"18"_qs;
        record.ext = u"mp4"_qs;
        record.resolution = u"640x360"_qs;
        record.type = u"both"_qs;
        record.filesize_str = u"12.0 MIB"_qs;
        // The map gives a size for format 18, and it wins over the record's own "12.0 MIB": the
        // entry ends in "Size: 12.0 MB". With an empty map, as further down, the entry has no size
        // at all.
        note("combined entry", QualityEntries::display_text(record, {{u"18"_qs, u"12.0 MB"_qs}}));
        // The result is dereferenced without a check, so this type and the sound-only one must
        // yield a choice. The image record below is therefore not passed to it.
        note("combined search entry", SearchFormatChoices::choice(record)->display_text);
        record.type = u"audio_only"_qs;
        // The record has no bit rate, so the place where one would stand reads "N/A".
        note("audio entry without a bit rate", QualityEntries::display_text(record, {}));
        note("audio search entry", SearchFormatChoices::choice(record)->display_text);
        record.type = u"image"_qs;
        note("image entry", QualityEntries::display_text(record, {}));
        note("video information",
             VideoInfoText::build({{u"title"_qs, u"عنوان"_qs}, {u"view_count"_qs, 1500}, {u"like_count"_qs, 20}}));
        // The second time is the present moment, passed in so that the result does not depend on
        // the clock. The gap of 7500 seconds is 7200 + 300, so the English text says "2h 5m left".
        note("time left", ScheduleText::time_column(1893456000.0 + 7500, 1893456000.0));
        note("duplicates", OrganizerText::duplicates({{u"/d/a.mp4"_qs, u"/d/b.mp4"_qs, 2048}}));
        FileOrganizer::OrganizeResult organized;
        // A result with nothing in it still lists its categories with zeros, so the captions are
        // there to be checked.
        note("organized", OrganizerText::organized(organized));
        note("file statistics", OrganizerText::statistics({}));
        ConvertTab *convert = app_->convert_view;
        // The file does not exist, which brings out the error text instead of the file's details.
        convert->update_file_info(QDir::temp().filePath(u"gone.mp4"_qs));
        note("file information", convert->file_info_label->text());
        {
            // Made before the call because the message box is modal: cancel_conversion() would
            // wait for an answer that nobody gives. The inner scope ends the answerer as soon as
            // its text has been noted.
            test::ModalAnswerer answerer({QMessageBox::Ok});
            convert->cancel_conversion();
            QTRY_COMPARE(answerer.seen().size(), 1);
            note("nothing to cancel", answerer.seen().first().text);
        }

        for (const ShownText &shown : std::as_const(made)) {
            if (arabic) {
                const QStringList stray = stray_latin_words(shown.text);
                QVERIFY2(stray.isEmpty(), qPrintable(shown.where + u": "_qs + shown.text + u" ("_qs + stray.join(u", "_qs) + u')'));
            } else {
                // The video's own title is cut out of a copy before the search, since it is Arabic
                // in either language. What is left is the program's wording.
                QVERIFY2(!has_arabic_letter(QString(shown.text).remove(u"عنوان"_qs)), qPrintable(shown.where + u": "_qs + shown.text));
            }
        }
        // Exact wording is compared in English only. In Arabic the check is that no stray Latin
        // words appear, so a translation can be reworded without touching this test.
        if (!arabic) {
            // The English texts as they always read.
            QVERIFY(made[0].text.startsWith(u"🔊 Volume: "_qs));
            QCOMPARE(made[1].text, u"[ID: 18] ✅ Video+Audio | 640x360 | MP4 | Size: 12.0 MB"_qs);
            QCOMPARE(made[2].text, u"[ID: 18] ✅ Video+Audio | 640x360 | MP4 | 💾 12.0 MIB"_qs);
            QCOMPARE(made[3].text, u"[ID: 18] 🎵 Audio | N/A | MP4"_qs);
            QCOMPARE(made[4].text, u"[ID: 18] 🎵 Audio only | N/A | MP4 | 💾 12.0 MIB"_qs);
            QVERIFY2(made[6].text.contains(u"👀  Views: 1.5K views\n👍  Likes: 20 likes"_qs), qPrintable(made[6].text));
            // The remaining time is isolated in English as well, so the expected text needs the
            // invisible marks and a plain comparison would fail.
            QVERIFY(made[7].text.endsWith(TextFormat::isolate(u"(2h 5m left)"_qs)));
            // The paths given were whole, but the report shows the file name alone, isolated from
            // the caption before it.
            QVERIFY(made[8].text.contains(u"\nOriginal: "_qs + TextFormat::isolate(u"a.mp4"_qs) + u"\nDuplicate: "_qs));
            QVERIFY(made[8].text.contains(u"💾 Total wasted space: "_qs));
            QVERIFY(made[9].text.contains(u"\n📝 Subtitles: 0\n🖼️ Thumbnails: 0\n📁 Other: 0\n"_qs));
            QVERIFY(made[10].text.contains(u"📹 Videos:\n"_qs));
            QVERIFY(made[11].text.startsWith(u"❌ Error reading file: "_qs));
            QCOMPARE(made[12].text, u"No active conversion to cancel."_qs);
        }
    }

    // Qt's own texts follow the language: a message box's Yes button reads
    // Arabic in Arabic and "&Yes" in English, after switches both ways.
    void qt_standard_buttons_follow_the_language()
    {
        build("ar");
        // A new box is made on each call, because the caption of a standard button is fetched when
        // the button is created. The box is not shown, and the text is copied out before it is
        // destroyed.
        auto yes_text = [] {
            QMessageBox box(QMessageBox::Question, u"?"_qs, u"?"_qs, QMessageBox::Yes | QMessageBox::No);
            return box.button(QMessageBox::Yes)->text();
        };
        QVERIFY2(has_arabic_letter(yes_text()), qPrintable(yes_text()));
        app_->toggle_language();
        // The "&" here is Qt's own shortcut mark and stays single, unlike the captions from the
        // catalogue. Getting the exact text back shows that the Arabic translation was removed and
        // not just covered.
        QCOMPARE(yes_text(), u"&Yes"_qs);
        // The second switch to Arabic and back catches a translation that can be installed or
        // removed only once.
        app_->toggle_language();
        QVERIFY2(has_arabic_letter(yes_text()), qPrintable(yes_text()));
        app_->toggle_language();
        QCOMPARE(yes_text(), u"&Yes"_qs);
    }

    // In Arabic the version of a tool and the folders keep their order: each
    // stands apart from the sentence around it.
    void arabic_sentences_keep_versions_and_paths_in_order()
    {
        build("ar");
        const ToolCheck ffmpeg{ToolCheck::State::Ok, u"ffmpeg version 5.1.9-0+deb12u1 Copyright\n"_qs, QString()};
        const QString line = ToolStatus::ffmpeg_info_line(ffmpeg);
        QVERIFY2(line.contains(TextFormat::isolate(u"5.1.9-0+deb12u1"_qs)), qPrintable(line));
        QVERIFY(line.startsWith(QChar(TextFormat::right_to_left_mark)));   // "✅ FFmpeg مثبت ..." reads right to left
        const QString folder = app_->download_directory;
        // The isolate is part of the expected text: the folder appearing in the label without its
        // marks is not enough, as its slashes could then be reordered by the Arabic around it.
        QVERIFY2(app_->download_tab->dir_label->text().contains(TextFormat::isolate_ltr(folder)),
                 qPrintable(app_->download_tab->dir_label->text()));
        QVERIFY(app_->tools_tab->system_info_label->text().contains(TextFormat::isolate_ltr(folder)));
    }
};

// Supplies main() with the application object and runs the slots. The generated file after it is
// included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"
