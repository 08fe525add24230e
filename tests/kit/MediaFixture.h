#pragma once

#include "ToolRun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvex::test {

class TestHttpServer;

// Small media made once with the real ffmpeg, shared by every test:
//   progressive.mp4      320x240, 3 s, 25 fps, H.264 (baseline 3.0) + AAC stereo 44.1 kHz, faststart
//   small.mp4            the same at 160x120 (the low variant of DASH and HLS)
//   dash/manifest.mpd    DASH, SegmentTemplate: one video adaptation set (320x240 and
//                        160x120 representations) and one audio adaptation set, 1 s .m4s segments
//   hls/master.m3u8      HLS master with two variants, hls/high.m3u8 (320x240) and
//                        hls/low.m3u8 (160x120), each with 1 s .ts segments (video + audio)
//   page.html            an HTML page whose <video><source src="progressive.mp4"> plays the progressive file
//   feed.rss             RSS 2.0 with two items whose enclosures are clip1.mp4 and clip2.mp4
//                        (relative URLs on disk; rss_feed() gives the absolute ones yt-dlp needs)
//   clip1.mp4, clip2.mp4 160x120, 2 s each, different pictures and tones
//   thumbnail.jpg        320x240 still of progressive.mp4
// A stamp file written last marks a complete set; a set is made in a sibling
// temporary folder under a lock file and renamed into place, so concurrent
// test processes never see half a set.
class MediaFixture
{
public:
    static constexpr int width = 320;
    static constexpr int height = 240;
    static constexpr int small_width = 160;
    static constexpr int small_height = 120;
    static constexpr int duration_seconds = 3;
    static constexpr int clip_duration_seconds = 2;

    // The set in ORVEX_TEST_MEDIA_DIR (or default_dir(): orvex-test-media in the
    // machine's temporary folder), made if missing.
    // Check ok() before use: a failure is recorded in error(), not fatal.
    static const MediaFixture &instance();
    // Makes the whole set in folder unless a complete one is there.
    static bool generate(const QString &folder, QString *error = nullptr);
    static QString default_dir();
    // The URL path under which serve() publishes a file of the set ("/media/<relative>").
    static QString url_path(const QString &relative);

    bool ok() const;
    QString error() const;

    QString dir() const;
    QString file(const QString &relative) const;   // dir()/relative
    QString progressive_mp4() const;
    QString small_mp4() const;
    QString dash_manifest() const;
    QString hls_master() const;
    QString html_page() const;
    QString rss_file() const;
    QStringList clips() const;   // the feed's items, in feed order
    QString thumbnail_jpg() const;

    // The feed with its links made absolute against base (the URL of the folder, ending in '/').
    QByteArray rss_feed(const QUrl &base) const;
    // The format ids yt-dlp (at ytdlp) gives the 320x240 video-only stream and
    // the audio stream of the DASH manifest at manifest_url, read from its -F
    // table; empty ids where the table lacks them.
    struct DashFormatIds {
        ToolRun::Result run;   // the table run
        QString video;
        QString audio;
    };
    static DashFormatIds dash_format_ids(const QString &ytdlp, const QString &manifest_url);

    // Serves the whole folder under "/media/" and the absolute feed at "/media/feed.rss".
    void serve(TestHttpServer &server) const;

private:
    explicit MediaFixture(const QString &dir);

    QString dir_;
    QString error_;
};

} // namespace orvex::test
