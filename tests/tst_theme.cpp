// The dark and light schemes: the colours the theme button gives the window's
// buttons and labels in both languages, widgets that appear after a switch,
// and how well every text reads on its background.

#include "ModalAnswerer.h"
#include "ShownCaption.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/ButtonColours.h"
#include "app/ChildProcesses.h"
#include "app/ContrastRatio.h"
#include "app/EditOperations.h"
#include "app/ThemePalette.h"
#include "app/ThemeSwitcher.h"
#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/PlaylistItemRow.h"
#include "convert/ConvertTab.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "search/SearchResultCard.h"
#include "search/SearchTab.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QScrollArea>
#include <QTreeView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QMenu>
#include <QToolTip>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// The colour a widget shows at a point of its own (after its style sheet).
QColor shown_at(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

QColor button_face(QPushButton *button)
{
    return shown_at(button, QPoint(3, button->height() / 2));
}

// The face a button of this kind shows with `background`: the platform style
// shades a plain background, so the face is compared with a twin's.
QString face_of(QPushButton *button, const QString &background)
{
    QPushButton twin;
    if (button->styleSheet().isEmpty())
        WidgetFactory::paint_button(&twin, QColor(background), 10);
    else
        twin.setStyleSheet(u"QPushButton { background: %1; }"_s.arg(background));
    twin.resize(button->size());
    return button_face(&twin).name();
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

    QString program_;
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    void build_window(const QString &language)
    {
        lang().set_current_language(language);
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        window_->resize(760, 680);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    QPushButton *button(const QString &name) const
    {
        return window_->findChild<QPushButton *>(name);
    }

    // The window in the language and the scheme of the running row
    // ("language", and "switches" of the theme button).
    void build_window_of_row()
    {
        QFETCH(QString, language);
        QFETCH(int, switches);
        build_window(language);
        for (int i = 0; i < switches; ++i)
            app_->toggle_dark_mode();
    }

    // Shows every main tab and every Plugins page in turn, and runs `check` on each.
    void on_every_page(const std::function<void()> &check)
    {
        for (int tab = 0; tab < app_->notebook->count(); ++tab) {
            app_->notebook->setCurrentIndex(tab);
            const bool plugins = app_->notebook->currentWidget() == app_->plugins_tab;
            for (int sub = 0; sub < (plugins ? app_->plugins_notebook->count() : 1); ++sub) {
                if (plugins)
                    app_->plugins_notebook->setCurrentIndex(sub);
                QTest::qWait(20);
                check();
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
    }

    void init()
    {
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
    }

    void cleanup()
    {
        window_.reset();
        app_ = nullptr;
        ChildProcesses::instance().kill_all();
        lang().set_current_language(u"en"_s);
    }

    // The first rule the button's text meets decides, as the words are English.
    void button_rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("foreground");
        QTest::newRow("light get formats") << u"📋 Get Formats"_s << false << u"#4caf50"_s << u"#ffffff"_s;
        QTest::newRow("light change folder holds Download") << u"📁 Change Download Folder"_s << false
                                                            << u"#27ae60"_s << u"#ffffff"_s;
        QTest::newRow("light background, main text") << u"🔙 Background"_s << false << u"#f0f0f0"_s << u"#000000"_s;
        QTest::newRow("light nothing matches") << u"Help"_s << false << u"#e1e1e1"_s << u"#000000"_s;
        QTest::newRow("light Arabic without emoji") << u"تنزيل"_s << false << u"#e1e1e1"_s << u"#000000"_s;
        QTest::newRow("light Arabic with emoji") << u"🧹 مسح"_s << false << u"#e74c3c"_s << u"#ffffff"_s;
        QTest::newRow("dark get formats") << u"📋 Get Formats"_s << true << u"#4a4a4a"_s << u"#ffffff"_s;
        QTest::newRow("dark cancel holds Download") << u"❌ Cancel Download"_s << true << u"#27ae60"_s << u"#ffffff"_s;
        // Arabic captions take the colours of the same caption in English.
        QTest::newRow("dark Arabic cancel, as its English") << u"❌ إلغاء التنزيل"_s << true << u"#27ae60"_s
                                                            << u"#ffffff"_s;
        QTest::newRow("dark Arabic cancel conversion") << u"❌ إلغاء التحويل"_s << true << u"#c0392b"_s << u"#ffffff"_s;
        QTest::newRow("dark Arabic add scheduled") << u"➕ إضافة تنزيل مجدول"_s << true << u"#27ae60"_s << u"#ffffff"_s;
        QTest::newRow("dark Arabic theme button") << u"☀️ وضع فاتح"_s << true << u"#34495e"_s << u"#ffffff"_s;
        QTest::newRow("dark Arabic text of no catalogue entry") << u"تنزيل ما"_s << true << u"#4a4a4a"_s
                                                                << u"#ffffff"_s;
        QTest::newRow("light Arabic add scheduled") << u"➕ إضافة تنزيل مجدول"_s << false << u"#27ae60"_s
                                                    << u"#ffffff"_s;
        QTest::newRow("dark flag") << u"🇸🇦 العربية"_s << true << u"#34495e"_s << u"#ffffff"_s;
        QTest::newRow("dark Light word first") << u"☀️ Light Mode Download"_s << true << u"#34495e"_s << u"#ffffff"_s;
    }

    void button_rules()
    {
        QFETCH(QString, text);
        QFETCH(bool, dark);
        QFETCH(QString, background);
        QFETCH(QString, foreground);
        const ButtonColours::Colours colours = ButtonColours::for_text(text, dark);
        QCOMPARE(colours.background.name(), background);
        QCOMPARE(colours.text.name(), foreground);
    }

    // The buttons as they look on screen after a switch, in both languages.
    void buttons_on_screen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("switches");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("background");
        QTest::newRow("en dark get formats") << u"en"_s << 1 << u"get_formats_button"_s << u"#4a4a4a"_s;
        QTest::newRow("en dark download") << u"en"_s << 1 << u"download_button"_s << u"#27ae60"_s;
        QTest::newRow("en dark cancel") << u"en"_s << 1 << u"cancel_button"_s << u"#27ae60"_s;
        QTest::newRow("en dark language") << u"en"_s << 1 << u"lang_btn"_s << u"#34495e"_s;
        QTest::newRow("en dark theme button") << u"en"_s << 1 << u"dark_mode_btn"_s << u"#34495e"_s;
        // In Arabic each button has its colours in English.
        QTest::newRow("ar dark cancel") << u"ar"_s << 1 << u"cancel_button"_s << u"#27ae60"_s;
        QTest::newRow("ar dark download") << u"ar"_s << 1 << u"download_button"_s << u"#27ae60"_s;
        QTest::newRow("ar dark theme button") << u"ar"_s << 1 << u"dark_mode_btn"_s << u"#34495e"_s;
        QTest::newRow("ar dark get formats") << u"ar"_s << 1 << u"get_formats_button"_s << u"#4a4a4a"_s;
        QTest::newRow("en light get formats") << u"en"_s << 2 << u"get_formats_button"_s << u"#4caf50"_s;
        QTest::newRow("en light paste") << u"en"_s << 2 << u"paste_button"_s << u"#4caf50"_s;
        QTest::newRow("en light change folder") << u"en"_s << 2 << u"change_dir_button"_s << u"#27ae60"_s;
        QTest::newRow("ar light change folder") << u"ar"_s << 2 << u"change_dir_button"_s << u"#27ae60"_s;
    }

    void buttons_on_screen()
    {
        QFETCH(QString, language);
        QFETCH(int, switches);
        QFETCH(QString, name);
        QFETCH(QString, background);
        build_window(language);
        for (int i = 0; i < switches; ++i)
            app_->download_tab->dark_mode_btn->click();
        QCOMPARE(app_->dark_mode, switches % 2 == 1);
        QPushButton *shown = button(name);
        QVERIFY(shown);
        // The download button waits for a listing; enabled it shows its colour.
        shown->setEnabled(true);
        QCOMPARE(button_face(shown).name(), face_of(shown, background));
    }

    void the_theme_button_names_the_other_scheme()
    {
        build_window(u"en"_s);
        QPushButton *theme = app_->download_tab->dark_mode_btn;
        QCOMPARE(theme->text(), u"🌙 Dark Mode"_s);
        theme->click();
        QCOMPARE(theme->text(), u"☀️ Light Mode"_s);
        // A language switch keeps naming the scheme it switches to.
        app_->toggle_language();
        QCOMPARE(test::shown_caption(theme->text()), orvex::tr("light_mode"));
        QVERIFY(theme->text() != u"☀️ Light Mode"_s);
        theme->click();
        QCOMPARE(test::shown_caption(theme->text()), orvex::tr("dark_mode"));
    }

    // Path lines in the highlight colour, everything else in the main text colour.
    void labels_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("plain");
        QTest::newRow("dark") << true << u"#3498db"_s << u"#ffffff"_s;
        QTest::newRow("light again") << false << u"#1f618d"_s << u"#000000"_s;
    }

    void labels()
    {
        QFETCH(bool, dark);
        QFETCH(QString, path);
        QFETCH(QString, plain);
        build_window(u"en"_s);
        app_->toggle_dark_mode();
        if (!dark)
            app_->toggle_dark_mode();
        app_->notebook->setCurrentWidget(app_->search_tab);
        QTest::qWait(50);
        QVERIFY(app_->search_tab->search_path_lbl->text().contains(u"📁"_s));
        QCOMPARE(app_->search_tab->search_path_lbl->palette().color(QPalette::WindowText).name(), path);
        app_->notebook->setCurrentWidget(app_->download_tab);
        QTest::qWait(50);
        QVERIFY(app_->download_tab->dir_label->text().contains(u"📂"_s));
        QCOMPARE(app_->download_tab->dir_label->palette().color(QPalette::WindowText).name(), plain);
    }

    // A result card, a playlist row and a dialog made after the switch are dark.
    void later_widgets_take_the_dark_scheme()
    {
        build_window(u"en"_s);
        app_->toggle_dark_mode();
        const QColor main = ThemePalette::dark().main_background;

        app_->notebook->setCurrentWidget(app_->search_tab);
        auto *card = new SearchResultCard(
            QVariantMap{{u"title"_s, u"Sunset"_s}, {u"duration"_s, 65}, {u"uploader"_s, u"Coastal Films"_s},
                        {u"webpage_url"_s, u"https://example.com/watch?v=1"_s}},
            app_->search_tab->search_results_frame);
        app_->search_tab->search_results_frame->layout()->addWidget(card);
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->palette().color(QPalette::Window), main);
        QCOMPARE(card->title_label->palette().color(QPalette::WindowText).name(), u"#ffffff"_s);
        QCOMPARE(card->info_label->palette().color(QPalette::WindowText).name(), u"#ffffff"_s);
        QCOMPARE(button_face(card->fetch_button).name(), face_of(card->fetch_button, u"#4a4a4a"_s));

        auto *holder = new QWidget(app_->search_tab->search_results_frame);
        auto *rows = new QVBoxLayout(holder);
        PlaylistItem item;
        item.index = 1;
        item.title = u"First clip"_s;
        auto *row = new PlaylistItemRow(item, holder);
        rows->addWidget(row);
        app_->search_tab->search_results_frame->layout()->addWidget(holder);
        QTRY_VERIFY(row->isVisible());
        QCOMPARE(row->palette().color(QPalette::Window), main);
        QCOMPARE(row->title_label->palette().color(QPalette::WindowText).name(), u"#ffffff"_s);
        QCOMPARE(row->info_label->palette().color(QPalette::WindowText).name(), u"#ffffff"_s);

        QDialog dialog(window_.get());
        auto *text = new QLabel(u"Details"_s, &dialog);
        (new QVBoxLayout(&dialog))->addWidget(text);
        dialog.show();
        QTRY_VERIFY(dialog.isVisible());
        QCOMPARE(dialog.palette().color(QPalette::Window), main);
        QCOMPARE(text->palette().color(QPalette::WindowText).name(), u"#ffffff"_s);
        dialog.close();

        // Back in the light scheme, new widgets keep the colours they are made with.
        app_->toggle_dark_mode();
        auto *light_card = new SearchResultCard(QVariantMap{{u"title"_s, u"Hills"_s}},
                                                app_->search_tab->search_results_frame);
        app_->search_tab->search_results_frame->layout()->addWidget(light_card);
        QTRY_VERIFY(light_card->isVisible());
        QCOMPARE(light_card->palette().color(QPalette::Window).name(), u"#f8f9fa"_s);
    }

    // A label whose tab colours it anew while dark keeps that colour only where it reads well.
    void a_later_label_colour_stays_readable_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("colour");
        QTest::newRow("green reads well") << u"QLabel { color: #27ae60; font: 10pt 'Arial'; }"_s << u"#27ae60"_s;
        QTest::newRow("navy does not") << u"QLabel { color: #2c3e50; }"_s << u"#ffffff"_s;
        QTest::newRow("bare declaration") << u"color: #f39c12;"_s << u"#f39c12"_s;
        QTest::newRow("no colour") << u"QLabel { font: bold 9pt 'Arial'; }"_s << u"#ffffff"_s;
    }

    void a_later_label_colour_stays_readable()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, colour);
        build_window(u"en"_s);
        app_->toggle_dark_mode();
        QLabel *label = app_->download_tab->status_label;
        label->setStyleSheet(sheet);
        QTRY_COMPARE(label->palette().color(QPalette::WindowText).name(), colour);
        QCOMPARE(shown_at(label, QPoint(1, 1)), ThemePalette::dark().main_background);
    }

    // Every visible label of every tab and sub-tab reads well in both schemes and languages.
    void every_label_reads_well_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("switches");
        QTest::newRow("en dark") << u"en"_s << 1;
        QTest::newRow("ar dark") << u"ar"_s << 1;
        QTest::newRow("en light again") << u"en"_s << 2;
    }

    void every_label_reads_well()
    {
        build_window_of_row();
        const ThemePalette palette = ThemePalette::of(app_->dark_mode);
        QStringList poor;
        const auto check_visible = [&] {
            // Labels, and the captions of check boxes, radio buttons and groups,
            // all written on the window's background.
            for (QWidget *widget : window_->findChildren<QWidget *>()) {
                const bool captioned = qobject_cast<QLabel *>(widget) || qobject_cast<QCheckBox *>(widget)
                                       || qobject_cast<QRadioButton *>(widget) || qobject_cast<QGroupBox *>(widget);
                const QString caption = widget->property(qobject_cast<QGroupBox *>(widget) ? "title" : "text").toString();
                if (!captioned || !widget->isVisible() || caption.isEmpty())
                    continue;
                const QColor text = widget->palette().color(QPalette::WindowText);
                const double ratio = ContrastRatio::of(text, palette.main_background);
                if (ratio < ContrastRatio::body_text_minimum)
                    poor.append(u"%1 (%2, %3:1)"_s.arg(widget->objectName(), text.name()).arg(ratio, 0, 'f', 2));
            }
        };
        on_every_page(check_visible);
        poor.removeDuplicates();
        QVERIFY2(poor.isEmpty(), qPrintable(poor.join(u", "_s)));
    }

    // Lists, tables and text boxes are drawn in the entry colours of the
    // scheme, their pages included: the text of their rows reads on what is
    // painted behind it, and so do their headings.
    void every_view_reads_well_data() { every_label_reads_well_data(); }

    void every_view_reads_well()
    {
        build_window_of_row();
        const ThemePalette palette = ThemePalette::of(app_->dark_mode);
        QStringList poor;
        const auto check_visible = [&] {
            for (QAbstractScrollArea *view : window_->findChildren<QAbstractScrollArea *>()) {
                if (!view->isVisible() || qobject_cast<QScrollArea *>(view) || qobject_cast<QHeaderView *>(view))
                    continue;
                QWidget *page = view->viewport();
                if (page->width() < 4 || page->height() < 4)
                    continue;
                // What is painted in a corner no row reaches.
                const QColor painted = page->grab().toImage().pixelColor(page->width() - 2, page->height() - 2);
                const QColor text = view->palette().color(QPalette::Text);
                const double ratio = ContrastRatio::of(text, painted);
                if (ratio < ContrastRatio::body_text_minimum || painted != palette.entry_background)
                    poor.append(u"%1 (%2 on %3, %4:1)"_s.arg(view->objectName(), text.name(), painted.name())
                                    .arg(ratio, 0, 'f', 2));
                if (auto *tree = qobject_cast<QTreeView *>(view); tree && !tree->isHeaderHidden()) {
                    const QPalette heading = tree->header()->palette();
                    const double heading_ratio =
                        ContrastRatio::of(heading.color(QPalette::ButtonText), heading.color(QPalette::Button));
                    if (heading_ratio < ContrastRatio::body_text_minimum)
                        poor.append(u"%1's heading (%2:1)"_s.arg(view->objectName()).arg(heading_ratio, 0, 'f', 2));
                }
            }
        };
        on_every_page(check_visible);
        poor.removeDuplicates();
        QVERIFY2(poor.isEmpty(), qPrintable(poor.join(u", "_s)));
    }

    // What opens over the window follows the scheme too: a combo box's list,
    // a context menu and a tooltip read at 4.5:1 on what is painted behind
    // their text, and in the dark scheme that is dark.
    void popups_follow_the_scheme_data() { every_label_reads_well_data(); }

    void popups_follow_the_scheme()
    {
        build_window_of_row();
        const bool dark = app_->dark_mode;
        QStringList poor;
        const auto check = [&](const QString &what, QWidget *surface, const QColor &text) {
            QVERIFY2(surface && surface->isVisible(), qPrintable(what));
            const QImage picture = surface->grab().toImage();
            const QColor painted = picture.pixelColor(picture.width() - 3, picture.height() - 3);
            const double ratio = ContrastRatio::of(text, painted);
            if (ratio < ContrastRatio::body_text_minimum || (dark && painted.lightnessF() > 0.5))
                poor.append(u"%1 (%2 on %3, %4:1)"_s.arg(what, text.name(), painted.name()).arg(ratio, 0, 'f', 2));
        };

        app_->notebook->setCurrentWidget(app_->search_tab);
        QComboBox *combo = app_->search_tab->search_platform_combo;
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        check(u"combo list"_s, combo->view()->viewport(), combo->view()->palette().color(QPalette::Text));
        combo->hidePopup();

        QMenu *menu = EditOperations::build_context_menu(app_->search_tab->search_entry);
        menu->popup(app_->search_tab->search_entry->mapToGlobal(QPoint(4, 4)));
        QTRY_VERIFY(menu->isVisible());
        check(u"context menu"_s, menu, menu->palette().color(QPalette::WindowText));
        menu->close();
        delete menu;

        QToolTip::showText(app_->search_tab->search_entry->mapToGlobal(QPoint(4, 4)), u"A tip"_s,
                           app_->search_tab->search_entry);
        QWidget *tip = nullptr;
        QTRY_VERIFY((tip = [] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->inherits("QTipLabel") && window->isVisible())
                    return window;
            return static_cast<QWidget *>(nullptr);
        }()));
        check(u"tooltip"_s, tip, tip->palette().color(QPalette::ToolTipText));
        QToolTip::hideText();
        QVERIFY2(poor.isEmpty(), qPrintable(poor.join(u", "_s)));
    }

    // Body text against its background, in both schemes (WCAG AA).
    void contrast_table_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("pair");
        for (bool dark : {false, true}) {
            const char *scheme = dark ? "dark " : "light ";
            QTest::newRow(QByteArray(scheme).append("main text").constData()) << dark << u"main"_s;
            QTest::newRow(QByteArray(scheme).append("entry text").constData()) << dark << u"entry"_s;
            QTest::newRow(QByteArray(scheme).append("button text").constData()) << dark << u"button"_s;
            QTest::newRow(QByteArray(scheme).append("path line").constData()) << dark << u"path"_s;
            QTest::newRow(QByteArray(scheme).append("tab").constData()) << dark << u"tab"_s;
            QTest::newRow(QByteArray(scheme).append("selected tab").constData()) << dark << u"selected tab"_s;
            QTest::newRow(QByteArray(scheme).append("on the card").constData()) << dark << u"card"_s;
        }
    }

    void contrast_table()
    {
        QFETCH(bool, dark);
        QFETCH(QString, pair);
        const ThemePalette p = ThemePalette::of(dark);
        const QMap<QString, std::pair<QColor, QColor>> pairs{
            {u"main"_s, {p.main_text, p.main_background}},
            {u"entry"_s, {p.entry_text, p.entry_background}},
            {u"button"_s, {p.button_text, p.button_background}},
            {u"path"_s, {p.highlight_text, p.main_background}},
            {u"tab"_s, {p.tab_text, p.tab_background}},
            {u"selected tab"_s, {p.selected_tab_text, p.selected_tab}},
            {u"card"_s, {p.main_text, p.secondary_background}},
        };
        const auto [text, background] = pairs.value(pair);
        const double ratio = ContrastRatio::of(text, background);
        QVERIFY2(ratio >= ContrastRatio::body_text_minimum, qPrintable(QString::number(ratio)));
    }

    void contrast_ratio_values_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << u"#000000"_s << u"#ffffff"_s << 21.0;
        QTest::newRow("same") << u"#777777"_s << u"#777777"_s << 1.0;
        QTest::newRow("order does not matter") << u"#ffffff"_s << u"#000000"_s << 21.0;
        QTest::newRow("highlight on light") << u"#3498db"_s << u"#f0f0f0"_s << 2.77;
    }

    void contrast_ratio_values()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, ratio);
        QVERIFY(qAbs(ContrastRatio::of(QColor(a), QColor(b)) - ratio) < 0.01);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
