#pragma once

#include <QString>

namespace orvex {

// What the window's title and the Downloads tab's caption say about the
// downloads list: how many downloads run and how far they are together,
// while any runs; the plain texts when none does.
class DownloadActivityText
{
public:
    // `percent`: the mean percent of the running downloads, or -1 when none runs.
    static QString window_title(int running, double percent);
    // The tab's caption as the catalogue has it ("&" not yet escaped).
    static QString tab_caption(int running, double percent);
    // The same without the tab's name, for a tab row that has no room for more.
    static QString short_tab_caption(int running, double percent);
    // The tab's tooltip and the name a screen reader says while downloads run
    // (empty while none runs: the caption says it all).
    static QString tab_description(int running, double percent);
    // The tray icon's tooltip: the program's name, and below it how many run
    // and how far they are while any runs.
    static QString tray_tooltip(int running, double percent);

private:
    static bool busy(int running, double percent);
    static QString in_order(const QString &run);
    // The running count and the whole percent, each kept in order inside an Arabic text.
    static QString count_text(int running);
    static QString whole_percent_text(double percent);
};

} // namespace orvex
