#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The address list of the batch tab: what a paste adds, what a run takes,
// and the format selector of the chosen quality. Pure.
class BatchLinks
{
public:
    // The box's lines after pasting `clipboard` into it: the present lines,
    // then the pasted addresses, each kept once, in order. A pasted line that
    // does not begin with "http://", "https://" or "www." continues the
    // address before it (an address broken over two lines), or starts one.
    static QStringList after_paste(const QString &present, const QString &clipboard);
    // The addresses of a run: the box's non-empty lines, trimmed, in order.
    static QStringList addresses(const QString &text);
    // "bestaudio" for the audio type, else the first word of the quality label.
    static QString selector(bool audio, const QString &quality_label);
};

} // namespace orvex
