#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvex {

// The rules of translating a subtitle file line by line (SubRip and WebVTT
// alike): which lines pass as they are, and where the result goes. Pure;
// callable from any thread.
class SubtitleLines
{
public:
    // The text's lines; "\r\n", "\n" and "\r" end a line, and a break at the
    // very end starts no further line.
    static QStringList split(const QString &text);
    // Whether line `index` stays as it is (trimmed): an empty line, a cue
    // number (digits only), a timing line (holding "-->"), the cue identifier
    // right before a timing line (WebVTT names cues with any text), or, as the
    // first line, the "WEBVTT" header that makes a WebVTT file one.
    static bool kept(const QStringList &lines, qsizetype index);
    // For every line, where its text to translate begins, or -1 when the line
    // stays as it is. SubRip and WebVTT: kept() lines stay, and so do WebVTT's
    // STYLE, NOTE and REGION blocks; a text line is translated whole (from 0).
    // SubStation (a file that opens with "[Script Info]"): only the text field
    // of each "Dialogue:" line, after its ninth comma.
    static QList<qsizetype> text_starts(const QStringList &lines);
    // The first line is WebVTT's header.
    static bool index_is_webvtt_header(const QStringList &lines);
    // Beside the input, never the input itself: in the file's name every
    // ".srt" becomes "_<target>.srt"; a WebVTT or SubStation name without
    // ".srt" gets "_<target>" before its ".vtt", ".ass" or ".ssa" ("talk.vtt" →
    // "talk_ar.vtt"); any other name gets "_translated.srt" appended whole
    // ("talk.txt" → "talk.txt_translated.srt").
    // The folder part of the path is never changed.
    static QString output_path(const QString &input_path, const QString &target);
    // The language code a subtitle file's name gives before its extension
    // ("Talk.en.vtt" → "en", "Talk.pt-BR.srt" → "pt-BR"); empty when none.
    static QString language_of(const QString &path);
    // The name of a translated copy kept beside a downloaded subtitle file: the
    // target code before the extension ("Talk.en.vtt" → "Talk.en.ar.vtt"), so
    // players take it for a track of that language. Empty when the file is
    // already in that language.
    static QString translated_copy_path(const QString &path, const QString &target);
    // The lines joined by single line feeds, none after the last.
    static QString join(const QStringList &lines);
};

} // namespace orvex
