/*
 * Drives the clipboard operations and the shared context menu on real Qt widgets inside one
 * visible window. The set-up slot builds that window once, and the later slots reuse its widgets
 * along with the one application clipboard. A slot that checks the clipboard therefore first gives
 * it a known text or empties it, so that nothing depends on what ran before. The interface
 * language is shared in the same way: it is English from set-up on, and the slot that changes it
 * puts English back.
 */
#include "ShownCaption.h"
#include "TestEnvironment.h"

#include "app/EditOperations.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace orvex;

class TestEditOperations : public QObject
{
    Q_OBJECT

    QWidget window_;
    // These four stay null until initTestCase creates them as children of window_, which then owns
    // and deletes them.
    QLineEdit *first_ = nullptr;
    QLineEdit *second_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    QListWidget *list_ = nullptr;

    static QString clipboard() { return QApplication::clipboard()->text(); }

    // Matches the action's raw text exactly and gives null when nothing matches, so the callers
    // depend on English being the current language.
    QAction *menu_action(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // The entries are looked up by their English captions below.
        lang().set_current_language(QStringLiteral("en"));
        auto *layout = new QVBoxLayout(&window_);
        first_ = new QLineEdit(&window_);
        second_ = new QLineEdit(&window_);
        text_ = new QPlainTextEdit(&window_);
        list_ = new QListWidget(&window_);
        // The list test selects three rows at once; in the default single-selection mode each new
        // selection would replace the one before.
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list_->addItems({QStringLiteral("en - English"), QStringLiteral("ar - Arabic"), QStringLiteral("fr - French")});
        // The casts give the braced list a single element type, without which the loop could not
        // deduce one from three widget classes.
        for (QWidget *w : {static_cast<QWidget *>(first_), static_cast<QWidget *>(second_),
                           static_cast<QWidget *>(text_), static_cast<QWidget *>(list_)}) {
            layout->addWidget(w);
            EditOperations::install_context_menu(w);
        }
        window_.show();
        // A widget reports focus only while its window is active, so the focus test further down
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window_));
    }

    // The menu speaks the language in use when it opens.
    void menu_entries_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("English") << QStringLiteral("en")
                                 << QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                                QStringLiteral("-"), QStringLiteral("Select All")};
        QTest::newRow("Arabic") << QStringLiteral("ar")
                                << QStringList{QStringLiteral("قص"), QStringLiteral("نسخ"), QStringLiteral("لصق"),
                                               QStringLiteral("-"), QStringLiteral("تحديد الكل")};
    }

    void menu_entries()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, entries);
        lang().set_current_language(language);
        std::unique_ptr<QMenu> menu(EditOperations::build_context_menu(&window_));
        // English is restored before the captions are read, so the Arabic row also shows that a
        // built menu keeps the captions it was opened with. It comes before the comparisons
        // because a failing QCOMPARE leaves the slot at once and would pass Arabic on to later
        // tests.
        lang().set_current_language(QStringLiteral("en"));
        QStringList texts;
        for (QAction *action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : test::shown_caption(action->text()));
        QCOMPARE(texts, entries);
        QVERIFY(!menu->isTearOffEnabled());
    }

    void menu_acts_on_the_focused_widget()
    {
        // Right-clicked the first entry, but the focus is in the second: the paste goes there.
        first_->setText(QStringLiteral("first"));
        second_->clear();
        second_->setFocus();
        // The focus change may need the event loop to run, hence a retrying check.
        QTRY_VERIFY(second_->hasFocus());
        QApplication::clipboard()->setText(QStringLiteral("https://example.invalid/watch?v=1"));
        std::unique_ptr<QMenu> menu(EditOperations::build_context_menu(first_));
        menu_action(menu.get(), QStringLiteral("Paste"))->trigger();
        QCOMPARE(second_->text(), QStringLiteral("https://example.invalid/watch?v=1"));
        QCOMPARE(first_->text(), QStringLiteral("first"));

        // The same menu object serves again: this selection is what the following Cut works on.
        menu_action(menu.get(), QStringLiteral("Select All"))->trigger();
        QCOMPARE(second_->selectedText(), second_->text());
        menu_action(menu.get(), QStringLiteral("Cut"))->trigger();
        QVERIFY(second_->text().isEmpty());
        QCOMPARE(clipboard(), QStringLiteral("https://example.invalid/watch?v=1"));
    }

    // An empty clipboard must not wipe the entry, while a text replaces the whole content: "old"
    // becomes "new address", not "oldnew address".
    void paste_to_entry_replaces_only_with_text()
    {
        first_->setText(QStringLiteral("old"));
        QApplication::clipboard()->clear();
        EditOperations::paste_to_entry(first_);
        QCOMPARE(first_->text(), QStringLiteral("old"));
        QApplication::clipboard()->setText(QStringLiteral("new address"));
        EditOperations::paste_to_entry(first_);
        QCOMPARE(first_->text(), QStringLiteral("new address"));
    }

    void copy_from_list_takes_the_first_selected_item()
    {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        list_->clearSelection();
        EditOperations::copy_selected_text(list_);
        QCOMPARE(clipboard(), QStringLiteral("before"));
        // Selected in an order that differs from the list's.
        list_->item(2)->setSelected(true);
        list_->item(0)->setSelected(true);
        list_->item(1)->setSelected(true);
        EditOperations::copy_selected_text(list_);
        QCOMPARE(clipboard(), QStringLiteral("en - English"));
    }

    void text_box_operations()
    {
        text_->setPlainText(QStringLiteral("line one\nline two"));
        QApplication::clipboard()->setText(QStringLiteral("kept"));

        // Without a selection, cut and copy leave the clipboard alone.
        QTextCursor cursor = text_->textCursor();
        cursor.clearSelection();
        text_->setTextCursor(cursor);
        EditOperations::cut_selected_text(text_);
        EditOperations::copy_selected_text(text_);
        QCOMPARE(clipboard(), QStringLiteral("kept"));
        QCOMPARE(text_->toPlainText(), QStringLiteral("line one\nline two"));

        EditOperations::select_all_text(text_);
        // The cursor ends at the start of the text with its anchor at the end, so selecting
        // everything need not move the view to the bottom.
        QCOMPARE(text_->textCursor().position(), 0);
        EditOperations::copy_selected_text(text_);
        // QTextCursor::selectedText separates paragraphs with U+2029, so this comparison also
        // demands that the copy holds an ordinary newline.
        QCOMPARE(clipboard(), QStringLiteral("line one\nline two"));

        EditOperations::cut_selected_text(text_);
        QVERIFY(text_->toPlainText().isEmpty());
        QCOMPARE(clipboard(), QStringLiteral("line one\nline two"));

        text_->setPlainText(QStringLiteral("ab"));
        cursor = text_->textCursor();
        // Position 1 lies between "a" and "b", so pasting "XY" gives "aXYb": here the paste
        // inserts at the cursor, unlike paste_to_entry, which replaces everything.
        cursor.setPosition(1);
        text_->setTextCursor(cursor);
        QApplication::clipboard()->setText(QStringLiteral("XY"));
        EditOperations::paste_to_text(text_);
        QCOMPARE(text_->toPlainText(), QStringLiteral("aXYb"));
        QApplication::clipboard()->clear();
        EditOperations::paste_to_text(text_);
        QCOMPARE(text_->toPlainText(), QStringLiteral("aXYb"));
    }

    void other_widgets_are_left_alone()
    {
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        first_->setText(QStringLiteral("entry"));
        // With the entry's text selected, the unchanged text and clipboard come from the kind of
        // widget and not from a lack of selection.
        first_->selectAll();
        EditOperations::cut_selected_text(first_);
        EditOperations::copy_selected_text(first_);
        EditOperations::select_all_text(list_);
        QCOMPARE(first_->text(), QStringLiteral("entry"));
        QCOMPARE(clipboard(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(TestEditOperations)
#include "tst_edit_operations.moc"
