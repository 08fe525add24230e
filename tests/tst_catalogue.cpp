#include "i18n/Catalogue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace orvex;

namespace {

QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\{[^{}]*\})"));
    QSet<QString> found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(0));
    return found;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void every_key_has_both_texts_with_the_same_placeholders()
    {
        const Catalogue &catalogue = Catalogue::builtin();
        // The 562 texts of the interface, and the program's own: messages for
        // refused input, screen-reader names, and the words of the search
        // result panel that the interface texts lack.
        const QStringList own_keys{
            QStringLiteral("invalid_url_option"), QStringLiteral("invalid_custom_size"),
            QStringLiteral("video_thumbnail"), QStringLiteral("unknown_file"), QStringLiteral("downloading_status"),
            QStringLiteral("no_valid_json_data"), QStringLiteral("json_error"),
            QStringLiteral("video_only_format_warning"), QStringLiteral("format_id_not_found"),
            QStringLiteral("please_select_audio_to_play"), QStringLiteral("audio_format_id_not_found"),
            QStringLiteral("please_select_video_first"), QStringLiteral("video_only_play_warning"),
            QStringLiteral("format_ids_not_found"), QStringLiteral("no_formats_available"),
            QStringLiteral("download_error"), QStringLiteral("search_field"), QStringLiteral("search_results"),
            QStringLiteral("confirm_delete_scheduled"), QStringLiteral("confirm_delete_all_scheduled"),
            QStringLiteral("loading_preview"), QStringLiteral("downloading_all_subtitles"),
            QStringLiteral("embed_needs_video"), QStringLiteral("embedded_in"), QStringLiteral("embedding_failed"),
            QStringLiteral("codec_replaced"), QStringLiteral("total_files"), QStringLiteral("languages_swapped"),
            QStringLiteral("speaking_offline_voice"), QStringLiteral("auto_translating"),
            QStringLiteral("auto_translated"), QStringLiteral("auto_translate_failed"),
            QStringLiteral("conversion_output_exists"), QStringLiteral("batch_download_error"),
            QStringLiteral("batch_partly_failed"), QStringLiteral("another_copy_running_title"),
            QStringLiteral("another_copy_running"), QStringLiteral("schedule_kept_by_other_copy"),
            QStringLiteral("search_timeout"), QStringLiteral("automatic_caption_row"),
            QStringLiteral("organize_failed"), QStringLiteral("subtitle_translation_cancelled"),
            QStringLiteral("subtitle_translation_word_table_only"),
            QStringLiteral("subtitle_translation_partly_word_table"), QStringLiteral("auto_translate_no_service"),
            QStringLiteral("mirror_layout_arabic"), QStringLiteral("status_playing_file"),
            QStringLiteral("playing_file"), QStringLiteral("scheduled_state"),
            QStringLiteral("time_left_hours_minutes"), QStringLiteral("time_left_minutes"),
            QStringLiteral("duplicate_original"), QStringLiteral("duplicate_copy"),
            QStringLiteral("total_wasted_space"), QStringLiteral("organizer_videos_heading"),
            QStringLiteral("organizer_audio_heading"), QStringLiteral("organizer_subtitles_heading"),
            QStringLiteral("organizer_thumbnails_heading"), QStringLiteral("organizer_other_heading"),
            QStringLiteral("linux_ffmpeg_note"), QStringLiteral("views_count_unit"),
            QStringLiteral("likes_count_unit"), QStringLiteral("provider_google"), QStringLiteral("provider_bing"),
            QStringLiteral("provider_yandex"), QStringLiteral("provider_libre"), QStringLiteral("provider_offline"),
            QStringLiteral("italian"), QStringLiteral("portuguese"), QStringLiteral("chinese"),
            QStringLiteral("japanese"), QStringLiteral("korean"), QStringLiteral("urdu"), QStringLiteral("hindi"),
            QStringLiteral("dutch"), QStringLiteral("polish"), QStringLiteral("swedish"), QStringLiteral("danish"),
            QStringLiteral("finnish"), QStringLiteral("greek"), QStringLiteral("hebrew"),
            QStringLiteral("indonesian"), QStringLiteral("malay"), QStringLiteral("thai"),
            QStringLiteral("vietnamese"), QStringLiteral("convert_width"), QStringLiteral("convert_height"),
            QStringLiteral("convert_width_name"), QStringLiteral("convert_height_name"),
            QStringLiteral("choose_file_to_convert"), QStringLiteral("media_files_filter"),
            QStringLiteral("audio_files_filter"), QStringLiteral("video_files_filter"),
            QStringLiteral("all_files_filter"), QStringLiteral("error_reading_file"),
            QStringLiteral("convert_type_audio"), QStringLiteral("convert_type_video"),
            QStringLiteral("file_format_not_supported"), QStringLiteral("choose_save_folder"),
            QStringLiteral("select_valid_file_to_convert"), QStringLiteral("cannot_create_save_folder"),
            QStringLiteral("conversion_output_missing_status"), QStringLiteral("conversion_output_missing"),
            QStringLiteral("conversion_completed_file"), QStringLiteral("file_converted_saved_to"),
            QStringLiteral("conversion_failed_check_settings"), QStringLiteral("conversion_failed_with_error"),
            QStringLiteral("no_active_conversion"), QStringLiteral("conversion_cancelled_status"),
            QStringLiteral("conversion_cancelled_message"), QStringLiteral("quality_entry_image"),
            QStringLiteral("audio_only_entry"), QStringLiteral("bitrate_not_available"),
            QStringLiteral("volume_level"), QStringLiteral("no_playback_in_progress"),
            QStringLiteral("cannot_play_file"), QStringLiteral("cannot_pause_playback"),
            QStringLiteral("cannot_resume_playback"), QStringLiteral("downloading_language_subtitles"),
            QStringLiteral("playlist_downloaded_count"), QStringLiteral("playlist_loaded_selected"),
            QStringLiteral("executing_scheduled_download"), QStringLiteral("thumbnail_failed_to_load"),
            QStringLiteral("background_download_title"), QStringLiteral("all_scheduled_deleted"),
            QStringLiteral("translating_file_title"), QStringLiteral("translation_details_title"),
            QStringLiteral("subtitle_translated_saved_to"), QStringLiteral("file_translation_failed"),
            QStringLiteral("translation_from_to"), QStringLiteral("translation_date"), QStringLiteral("edit_cut"),
            QStringLiteral("edit_copy"), QStringLiteral("edit_paste"), QStringLiteral("edit_select_all"),
            QStringLiteral("cannot_open_folder"), QStringLiteral("ytdlp_not_found_update_first"),
            QStringLiteral("batch_files_downloaded"), QStringLiteral("more_duplicates"),
            QStringLiteral("playlist_will_download"), QStringLiteral("playlist_type_line"),
            QStringLiteral("playlist_type_audio"), QStringLiteral("playlist_type_video"),
            QStringLiteral("playlist_quality_line"), QStringLiteral("playlist_continue_question"),
            QStringLiteral("download_queued"), QStringLiteral("download_paused_status"),
            QStringLiteral("close_downloads_title"), QStringLiteral("close_downloads_question"),
            QStringLiteral("tab_downloads"), QStringLiteral("tab_downloads_busy"),
            QStringLiteral("downloads_window_title"), QStringLiteral("downloads_list"),
            QStringLiteral("downloads_column_title"), QStringLiteral("downloads_column_state"),
            QStringLiteral("downloads_column_progress"), QStringLiteral("downloads_column_size"),
            QStringLiteral("downloads_column_speed"), QStringLiteral("downloads_column_eta"),
            QStringLiteral("downloads_column_folder"), QStringLiteral("downloads_state_waiting"),
            QStringLiteral("downloads_state_fetching"), QStringLiteral("downloads_state_downloading"),
            QStringLiteral("downloads_state_merging"), QStringLiteral("downloads_state_paused"),
            QStringLiteral("downloads_state_completed"), QStringLiteral("downloads_state_failed"),
            QStringLiteral("downloads_state_cancelled"), QStringLiteral("downloads_failed_reason"),
            QStringLiteral("downloads_pause"), QStringLiteral("downloads_resume"),
            QStringLiteral("downloads_cancel"), QStringLiteral("downloads_retry"),
            QStringLiteral("downloads_open_folder"), QStringLiteral("downloads_play"),
            QStringLiteral("downloads_remove"), QStringLiteral("downloads_pause_all"),
            QStringLiteral("downloads_resume_all"), QStringLiteral("downloads_limit"),
            QStringLiteral("tab_downloads_busy_short"), QStringLiteral("downloads_busy_description"),
            QStringLiteral("options_proxy_invalid"), QStringLiteral("options_speed_limit_invalid"),
            QStringLiteral("options_template_path"), QStringLiteral("options_template_needs_ext"),
            QStringLiteral("options_cookies_file_missing"), QStringLiteral("options_cookies_browser_unknown"),
            QStringLiteral("clip_from"), QStringLiteral("clip_to"), QStringLiteral("clip_start"),
            QStringLiteral("clip_end"), QStringLiteral("clip_from_name"), QStringLiteral("clip_to_name"),
            QStringLiteral("clip_time_hint"), QStringLiteral("clip_from_unreadable"),
            QStringLiteral("clip_to_unreadable"), QStringLiteral("clip_negative"),
            QStringLiteral("clip_from_not_before_to"), QStringLiteral("clip_from_beyond_end"),
            QStringLiteral("clip_to_beyond_end"), QStringLiteral("clip_needs_ffmpeg"),
            QStringLiteral("download_options_button"), QStringLiteral("options_dialog_title"),
            QStringLiteral("options_proxy"), QStringLiteral("options_proxy_placeholder"),
            QStringLiteral("options_speed_limit"), QStringLiteral("options_speed_limit_placeholder"),
            QStringLiteral("options_cookies"), QStringLiteral("options_cookies_none"),
            QStringLiteral("options_cookies_file"), QStringLiteral("options_cookies_browse"),
            QStringLiteral("options_cookies_browser"), QStringLiteral("options_cookies_chooser_title"),
            QStringLiteral("options_cookies_filter"), QStringLiteral("options_embed_metadata"),
            QStringLiteral("options_template"), QStringLiteral("options_template_fields"),
            QStringLiteral("options_template_preview"), QStringLiteral("options_saved"),
            QStringLiteral("options_template_invalid"), QStringLiteral("another_copy_unreachable"),
            QStringLiteral("clipboard_offer_question"), QStringLiteral("clipboard_offer_download"),
            QStringLiteral("clipboard_offer_dismiss"), QStringLiteral("notify_download_complete"),
            QStringLiteral("notify_download_failed"), QStringLiteral("notify_open_folder"),
            QStringLiteral("tray_tooltip_idle"), QStringLiteral("tray_show_window"), QStringLiteral("tray_quit"),
            QStringLiteral("options_desktop"), QStringLiteral("options_keep_in_tray"),
            QStringLiteral("options_keep_in_tray_no_tray"), QStringLiteral("options_watch_clipboard")};
        for (const QString &key : own_keys)
            QVERIFY2(catalogue.contains(key), qPrintable(key));
        QCOMPARE(catalogue.size(), 562 + own_keys.size());
        static const QRegularExpression key_shape(QStringLiteral("^[A-Za-z0-9_]+$"));
        for (const QString &key : catalogue.keys()) {
            const Catalogue::Entry *entry = catalogue.find(key);
            QVERIFY2(key_shape.match(key).hasMatch(), qPrintable(key));
            QVERIFY2(!entry->en.isEmpty() && !entry->ar.isEmpty(), qPrintable(key));
            QVERIFY2(placeholders(entry->en) == placeholders(entry->ar), qPrintable(key));
            QVERIFY2(entry->en.count(QLatin1Char('\n')) == entry->ar.count(QLatin1Char('\n')), qPrintable(key));
        }
    }

    void texts_that_must_stand_exactly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        auto row = [](const char *key, const char *en, const char *ar) {
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(en) << QString::fromUtf8(ar);
        };
        row("app_title", "Orvex Downloader Pro - Download, Convert & Play Media",
            "Orvex Downloader Pro - تحميل وتحويل وتشغيل الوسائط");
        row("tab_download", "⬇️ Video Download", "⬇️ تنزيل الفيديو");
        row("tab_search", "🔍 Search & Download", "🔍 بحث وتحميل");
        row("tab_convert", "🔄 File Converter", "🔄 تحويل الملفات");
        row("tab_plugins", "🧩 Plugins", "🧩 الإضافات");
        row("tab_tools", "🛠️ Tools", "🛠️ أدوات البرنامج");
        row("tab_playlist", "📋 Playlist", "📋 قائمة التشغيل");
        row("status_ready", "✅ Status: Ready", "✅ الحالة: جاهز");
        row("error", "❌ Error", "❌ خطأ");
        row("error_prefix", "❌ Error:", "❌ خطأ:");
        row("warning", "Warning", "تحذير");
        row("success", "Success", "نجاح");
        row("info", "Info", "معلومات");
        row("yes", "Yes", "نعم");
        row("cancel", "Cancel", "إلغاء");
        row("connected", "🟢 connected", "🟢 متصل");
        row("speed", "Speed:", "السرعة:");
        row("download_completed", "✅ Download completed successfully", "✅ اكتمل التنزيل بنجاح");
        row("ffmpeg_not_found", "❌ FFmpeg Not Found", "❌ FFmpeg غير مثبت");
        row("ytdlp_installed", "✅ yt-dlp installed", "✅ yt-dlp مثبت");
        row("checking_ffmpeg", "FFmpeg: Checking...", "FFmpeg: جاري الفحص...");
        row("dark_mode", "🌙 Dark Mode", "🌙 وضع مظلم");
        row("error_starting_app", "Error starting application", "خطأ في تشغيل التطبيق");
    }

    void texts_that_must_stand_exactly()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        const Catalogue::Entry *entry = Catalogue::builtin().find(key);
        QVERIFY(entry);
        QCOMPARE(entry->en, english);
        QCOMPARE(entry->ar, arabic);
    }

    // Keys that appear more than once in older texts: the last text is the one in force.
    void english_in_force_for_repeated_keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        auto row = [](const char *key, const char *en) {
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(en);
        };
        row("duration", " Duration:");
        row("uploader", " Uploader:");
        row("failed_get_stream_url", "❌ Failed to get stream URL");
        row("no_url_provided", "Please enter URL");
        row("quality", "Quality");
        row("stream_current_audio", "🎵 Stream current video audio");
        row("link_pasted", "✅ Link pasted in search field");
        row("fetching_qualities", "Fetching video qualities");
        row("fetching_video_info", "⏳ Fetching video info...");
        row("schedule_time", "Schedule Time");
        row("time", "Time");
        row("download_folder", "Download Folder");
        row("downloading_ffmpeg", "Downloading FFmpeg: {p:.1f}%");
    }

    void english_in_force_for_repeated_keys()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QVERIFY(Catalogue::builtin().contains(key));
        QCOMPARE(Catalogue::builtin().find(key)->en, english);
    }

    // Keys the code asks for that have no text: they show as the key itself.
    // (The search result panel's words that the interface texts lacked have
    // texts of the program's own; see the first test.)
    void absent_keys_stay_absent_data()
    {
        QTest::addColumn<QString>("key");
        for (const char *key :
             {"deleted_folders", "freed_space", "ffmpeg",
              "ytdlp", "file"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void absent_keys_stay_absent()
    {
        QFETCH(QString, key);
        QVERIFY(!Catalogue::builtin().contains(key));
    }

    void later_entries_of_a_key_win()
    {
        const Catalogue catalogue = Catalogue::from_json(
            R"({"a": {"en": "first", "ar": "أول"}, "b": {"en": "b", "ar": "ب"}, "a": {"en": "last", "ar": "أخير"}})");
        QCOMPARE(catalogue.size(), 2);
        QCOMPARE(catalogue.find(u"a")->en, QStringLiteral("last"));
        QCOMPARE(catalogue.keys(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    }

    void broken_catalogue_data_is_reported()
    {
        QString error;
        const Catalogue catalogue = Catalogue::from_json(R"({"a": {"en": "only english"}})", &error);
        QVERIFY(!error.isEmpty());
        QVERIFY(!catalogue.contains(u"a"));
        Catalogue::from_json("{not json", &error);
        QVERIFY(!error.isEmpty());
    }

    void placeholders_are_filled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << QStringLiteral("Found {count} of {total}") << QStringLiteral("Found 3 of 10");
        QTest::newRow("one decimal") << QStringLiteral("FFmpeg: {p:.1f}%") << QStringLiteral("FFmpeg: 42.5%");
        QTest::newRow("missing value stays") << QStringLiteral("{title} by {nobody}")
                                             << QStringLiteral("Clip by {nobody}");
        QTest::newRow("braces without name") << QStringLiteral("{} and { count }")
                                             << QStringLiteral("{} and { count }");
    }

    void placeholders_are_filled()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString filled = TextFormat::fill(text, {{QStringLiteral("count"), 3},
                                                       {QStringLiteral("total"), 10},
                                                       {QStringLiteral("p"), 42.46},
                                                       {QStringLiteral("title"), QStringLiteral("Clip")}});
        QCOMPARE(filled, expected);
    }
};

QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
