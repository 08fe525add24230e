// Duplicate search over a generated tree of 20,000 files (mixed sizes, 500
// duplicate pairs, 200 traps: files of one size that agree in their first
// 8 KB and differ later), measured in the same run against `fdupes -r` on the
// same tree, both on a warm page cache:
//  - reference: fdupes -r, to its end;
//  - organizer: from the click on the duplicates button to the report in the
//    results box;
//  - the longest stall of the window's event loop meanwhile (10 ms timer);
//  - whether both found the same groups of equal files.
//
// Run: QT_QPA_PLATFORM=offscreen build-release/bench/bench_organizer [repeats]

#include "BenchKit.h"
#include "StallMeter.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "extras/FileOrganizer.h"
#include "extras/OrganizerTab.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace orvex;
using bench::BenchKit;
using bench::StallMeter;

namespace {

// The pairs take 1,000 files and the traps 400, which leaves 18,600 with content of their own. The
// report text that main() looks for has the 500 pairs written into it, so it must change together
// with pair_count.
constexpr int file_count = 20000;
constexpr int pair_count = 500;
constexpr int trap_count = 200;
constexpr int folder_count = 100;

QByteArray random_bytes(QRandomGenerator &generator, qint64 size)
{
    // Rounds up to whole 32-bit words and then copies only the bytes asked for: a size of 101
    // draws 26 words, 104 bytes, and drops the last three.
    QList<quint32> words((size + 3) / 4);
    generator.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

// Mostly small files, some of a few hundred KB, a few of some MB.
qint64 random_size(QRandomGenerator &generator)
{
    // The upper bound of bounded() is exclusive. 0 to 59 gives 100 to 8,191 bytes, 60 to 97 gives
    // 8,192 to 98,303, and 98 or 99 gives 262,144 to 3,145,727, so about 2 files in 100 are large.
    const int kind = generator.bounded(100);
    if (kind < 60)
        return generator.bounded(100, 8192);
    if (kind < 98)
        return generator.bounded(8192, 96 * 1024);
    return generator.bounded(256 * 1024, 3 * 1024 * 1024);
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes the tree; returns the expected groups (each sorted, paths relative to root).
bool make_tree(const QString &root, QSet<QStringList> *expected)
{
    // The fixed seed makes the same tree on every run, so results of different runs can be
    // compared. Any change in the order of the draws below makes a different tree.
    QRandomGenerator generator(20000);
    const QDir dir(root);
    for (int f = 0; f < folder_count; ++f) {
        if (!dir.mkpath(QStringLiteral("d%1/sub").arg(f)))
            return false;
    }
    // Spreads the files over the folders by index, every third one in the subfolder: 7 becomes
    // d7/f7.bin and 123 becomes d23/sub/f123.bin. The index is part of the name, so no two files
    // collide, and the two files of a pair, having neighbouring indexes, land in different
    // folders.
    const auto place = [&](int index) {
        const int folder = index % folder_count;
        return QStringLiteral("d%1/%2f%3.bin").arg(folder).arg(index % 3 == 0 ? QStringLiteral("sub/") : QString()).arg(index);
    };
    int index = 0;
    // The pairs.
    for (int p = 0; p < pair_count; ++p) {
        const QByteArray bytes = random_bytes(generator, random_size(generator));
        const QString a = place(index++);
        const QString b = place(index++);
        if (!write(dir.filePath(a), bytes) || !write(dir.filePath(b), bytes))
            return false;
        // Sorted here and in both groups_of() functions, because lists in a set are equal only
        // when their order is too.
        QStringList group{a, b};
        group.sort();
        expected->insert(group);
    }
    // The traps: equal first 8 KB, one byte different further on.
    for (int t = 0; t < trap_count; ++t) {
        // At least 8,256 bytes, so there is always something after the first 8 KB to change.
        QByteArray bytes = random_bytes(generator, generator.bounded(8192 + 64, 96 * 1024));
        if (!write(dir.filePath(place(index++)), bytes))
            return false;
        // Picks a position from 8,192 to the last byte, which leaves the first 8 KB untouched. XOR
        // with a value other than zero always changes the byte, so the two files are sure to
        // differ.
        const qint64 at = generator.bounded(qint64(8192), qint64(bytes.size()));
        bytes[at] = char(bytes[at] ^ 0x5a);
        if (!write(dir.filePath(place(index++)), bytes))
            return false;
    }
    // Files of their own content.
    while (index < file_count) {
        // Random content of 100 bytes or more makes a chance duplicate practically impossible, so
        // neither these files nor the traps are entered in the expected groups.
        if (!write(dir.filePath(place(index++)), random_bytes(generator, random_size(generator))))
            return false;
    }
    return true;
}

// Gathers pairs with the same original into one group: (a, b) and (a, c) become a, b, c. The
// original goes in once, when its group is still empty. This relies on all duplicates of one
// content naming the same original.
QSet<QStringList> groups_of(const QList<DuplicatePair> &pairs, const QString &root)
{
    const QDir dir(root);
    QMap<QString, QStringList> by_original;
    for (const DuplicatePair &pair : pairs) {
        QStringList &group = by_original[dir.relativeFilePath(pair.original)];
        if (group.isEmpty())
            group.append(dir.relativeFilePath(pair.original));
        group.append(dir.relativeFilePath(pair.duplicate));
    }
    QSet<QStringList> groups;
    for (QStringList group : std::as_const(by_original)) {
        group.sort();
        groups.insert(group);
    }
    return groups;
}

// fdupes prints each group as lines of paths, groups parted by a blank line.
QSet<QStringList> groups_of(const QByteArray &output, const QString &root)
{
    const QDir dir(root);
    QSet<QStringList> groups;
    QStringList group;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty()) {
            if (!group.isEmpty()) {
                group.sort();
                groups.insert(group);
                group.clear();
            }
            continue;
        }
        // Relative to the root, like the paths from make_tree(), so that the sets can be compared
        // directly.
        group.append(dir.relativeFilePath(QString::fromLocal8Bit(line)));
    }
    // Keeps the last group when the output ends without a blank line after it.
    if (!group.isEmpty()) {
        group.sort();
        groups.insert(group);
    }
    return groups;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString fdupes = QStandardPaths::findExecutable(QStringLiteral("fdupes"));
    // Tested before the tree is made, so nothing is written when there is nothing to compare with.
    // The status is 0, so a missing tool does not count as a failure.
    if (fdupes.isEmpty()) {
        std::printf("fdupes is not installed (apt-get install fdupes): no reference to measure against; "
                    "nothing measured.\n");
        return 0;
    }
    test::TestEnvironment::isolate();
    lang().set_current_language(QStringLiteral("en"));

    QTemporaryDir tree;
    QSet<QStringList> expected;
    QElapsedTimer making;
    making.start();
    if (!tree.isValid() || !make_tree(tree.path(), &expected)) {
        std::printf("cannot make the tree in %s\n", qPrintable(tree.path()));
        return 1;
    }
    std::printf("tree of %d files made in %.1f s\n", file_count, making.elapsed() / 1000.0);

    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    window.show();
    app->set_download_directory(tree.path());
    app->notebook->setCurrentWidget(app->plugins_tab);
    app->plugins_notebook->setCurrentWidget(app->organizer_tab);
    OrganizerTab *tab = app->organizer_tab;
    // Turns the event loop until the tab reports no running work, looking every 10 ms. It has no
    // time limit.
    const auto wait_idle = [tab] {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (tab->running() == 0)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
    };
    // Work still going on in the tab would otherwise fall into the first measurement.
    wait_idle();

    // Warms the page cache for both.
    FileOrganizer(tree.path()).find_duplicates();

    QList<double> reference, organizer;
    QSet<QStringList> fdupes_groups;
    qint64 worst_stall = 0;
    StallMeter stalls;
    for (int round = 0; round < repeats; ++round) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(fdupes, {QStringLiteral("-r"), tree.path()});
        // Blocks this thread without turning the event loop, so the window does no work beside
        // fdupes. The stall meter is not running yet and does not see this wait.
        if (!process.waitForFinished(600000)) {
            std::printf("fdupes did not finish\n");
            return 1;
        }
        reference.append(clock.elapsed() / 1000.0);
        // Parsed after the time is taken, so it costs fdupes nothing. Each round replaces the
        // groups; the last ones are compared at the end.
        fdupes_groups = groups_of(process.readAllStandardOutput(), tree.path());

        // Without this, the check after the run could pass on the report of the round before.
        tab->organizer_results_text->clear();
        QEventLoop loop;
        const auto connection = QObject::connect(tab, &OrganizerTab::results_shown, &loop, &QEventLoop::quit);
        // Ends the wait after ten minutes; the cleared box then fails the check below. The timer
        // is bound to this round's loop, so it cannot fire into a later round.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        stalls.start();
        clock.restart();
        tab->duplicates_button->click();
        loop.exec();
        organizer.append(clock.elapsed() / 1000.0);
        worst_stall = std::max(worst_stall, stalls.stop());
        QObject::disconnect(connection);
        // Matches the English wording, which is why main() sets the language first.
        if (!tab->organizer_results_text->toPlainText().contains(QStringLiteral("Found 500 duplicate files"))) {
            std::printf("round %d: the organizer did not report 500 pairs\n", round);
            return 1;
        }
    }
    // One more search, outside the timing, because the comparison needs pairs of paths and the box
    // holds only text.
    const QSet<QStringList> ours = groups_of(FileOrganizer(tree.path()).find_duplicates(), tree.path());

    // The median is the element at half the count after sorting: the second of three rounds, the
    // third of four.
    const double ref = BenchKit::median(reference);
    const double own = BenchKit::median(organizer);
    std::printf("duplicate search over %d files (%d pairs, %d same-size-same-head traps), median of %d rounds\n",
                file_count, pair_count, trap_count, repeats);
    std::printf("  fdupes -r                  %.3f s\n", ref);
    // Below 1 the organizer is faster: 0.8 s against 2.0 s gives 0.40.
    std::printf("  through the organizer tab  %.3f s   ratio %.2f (goal <= 0.5)\n", own, own / ref);
    std::printf("  longest UI stall           %lld ms (goal <= 100 ms)\n", static_cast<long long>(worst_stall));
    std::printf("  groups: organizer %lld, fdupes %lld, expected %lld; organizer and fdupes agree: %s; "
                "both as made: %s\n",
                static_cast<long long>(ours.size()), static_cast<long long>(fdupes_groups.size()),
                static_cast<long long>(expected.size()), ours == fdupes_groups ? "yes" : "NO",
                ours == expected && fdupes_groups == expected ? "yes" : "NO");
    // The status tells only whether both searches agree. The time goals and the comparison with
    // the tree as made appear in the printed lines alone.
    return ours == fdupes_groups ? 0 : 1;
}
