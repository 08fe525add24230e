#pragma once

#include <QString>
#include <QVariantMap>

namespace orvex {

// The file name yt-dlp gives a video under an output template, worked out
// from the video's information record without running yt-dlp: the live
// preview of the download settings. It follows yt-dlp's own rules for the
// forms a file name pattern is written in:
// - %(field)s with a width and a precision: %(title).50s, %(uploader)-20s;
// - numbers: %(duration)d, %(height)05d, %(duration).1f (and e, g);
// - %(field|default)s, %(field&replacement)s, and %(field,other)s for the
//   first field that has a value;
// - an item of a list or a character of a text: %(tags.0)s, %(title.-1)s;
// - sums and differences: %(duration-10)d, %(playlist_index+1)s;
// - a date (yt-dlp's YYYYMMDD or a Unix time) in a strftime format:
//   %(upload_date>%Y-%m-%d)s;
// - %(field)l (a list joined by ", "), %(field)h (HTML), %(field)U
//   (normalised Unicode), %(field)r (Python's repr), %(field)c;
// - %% for one "%".
// The other conversions of yt-dlp (j, q, B, D) are shown as s.
//
// A field the record lacks, or holds empty, gives "NA", and a number field
// that holds no number gives its default. Each field's text is made safe for
// a file name as yt-dlp makes it by default (without --restrict-filenames):
// "/" becomes "⧸", "\" "⧹", the other characters Windows forbids in names
// (":*?\"<>|") their full-width forms, a time's ":" a "_", control characters
// go, a line break becomes a blank. The pattern's own text stays as written.
//
// "autonumber" is 1 (each download is yt-dlp's first), and "epoch" the time
// of the call unless the record holds one.
class FileNameTemplate
{
public:
    static QString preview(const QString &name_template, const QVariantMap &info);

    // Whether yt-dlp can read the pattern and leaves its text as written:
    // every "%" opens "%%" or a whole field with a conversion yt-dlp handles
    // for any value ("%(title)" without its letter, "%(title)x" or a lone "%"
    // are refused; yt-dlp stops at the first two, and on Windows "%NAME%"
    // would become the value of that environment variable), and no "$"
    // (yt-dlp puts environment variables such as $HOME into the name).
    static bool understood(const QString &name_template);

    // A made-up video to preview with before any listing was made.
    static QVariantMap sample_info();

    // A field's text made safe for a file name, as yt-dlp does by default.
    static QString sanitize(const QString &value);
};

} // namespace orvex
