#pragma once

#include "app/JsonFile.h"
#include "extras/TranslationHistoryStore.h"
#include "extras/TranslationService.h"
#include "extras/TranslationServiceSettings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvex {

// Translates texts and subtitle files through four web services, falling back
// along a fixed chain when one fails (Bing, Yandex and LibreTranslate to
// Google, Google to the offline word table), and records every web
// translation in translation_history.json.
//
// Nothing blocks: every operation starts its requests and returns, and its
// callback runs later on the manager's thread (never from inside the call).
// The operations are called on the manager's thread; the history may be read
// from any thread. Every request is given up after the request time-out (10 s),
// and then, like a refused request, a failed transfer or an answer that is not
// what the service sends, takes the next service of the chain; the chain
// always ends with a text.
class TranslationManager : public QObject
{
    Q_OBJECT

public:
    using TextCallback = std::function<void(const QString &result)>;
    // A percentage from 0 to below 100.
    using ProgressCallback = std::function<void(double percent)>;
    // How a subtitle file's translation ended.
    struct FileOutcome
    {
        // The translation was written; `text` is its path. Otherwise `text`
        // says why not.
        bool ok = false;
        // Stopped by cancel_subtitle_file: nothing was written.
        bool cancelled = false;
        // No service answered for any line: the offline word table would have
        // rendered every line, which is no translation of a file, so nothing
        // was written (an earlier translation of that name stays as it was).
        bool word_table_only = false;
        // Lines that were sent to be translated, and how many of them the
        // word table rendered because no service answered.
        int text_lines = 0;
        int word_table_lines = 0;
        QString text;
    };
    using FileCallback = std::function<void(const FileOutcome &outcome)>;
    // Names a subtitle file run for cancel_subtitle_file (0 names none).
    using FileRunId = quint64;
    // Within one subtitle file, a service that failed this many times in a
    // row, or did not answer in time once, is not asked again for that file.
    static constexpr int failures_before_skipping = 3;
    using InfoCallback = std::function<void(const QVariantMap &video_info)>;
    // Seconds since the Unix epoch, with fraction.
    using Clock = std::function<double()>;

    static constexpr int default_timeout_ms = 10000;
    // A translation answer is small; a longer one is not an answer.
    static constexpr qint64 max_answer_bytes = 4 * 1024 * 1024;
    // A subtitle file larger than this is not read.
    static constexpr qint64 max_subtitle_bytes = 32 * 1024 * 1024;
    // How much of each text a history record keeps, in characters.
    static constexpr int history_text_length = 100;

    // Language code → English name, in the order of the language boxes.
    static const QList<std::pair<QString, QString>> &SUPPORTED_LANGUAGES();
    // Provider code → display name.
    static const QList<std::pair<QString, QString>> &TRANSLATION_PROVIDERS();
    // The name of a language and of a provider as the boxes show them, in the
    // interface language (the English name above in English); a code not in
    // the lists comes back as it is.
    static QString language_display_name(const QString &code);
    static QString provider_display_name(const QString &code);

    // `data_dir` holds translation_history.json and the services' settings file,
    // both read here. `network` empty: the manager makes its own.
    explicit TranslationManager(const QString &data_dir, QNetworkAccessManager *network = nullptr,
                                QObject *parent = nullptr);
    ~TranslationManager() override;

    // The choices of the translation tab. Only save_history_var is read here.
    QString source_lang = QStringLiteral("auto");
    QString target_lang = QStringLiteral("ar");
    QString provider = QStringLiteral("google");
    bool auto_detect = true;
    // Off: nothing is added to the history, and the file is not written.
    std::atomic<bool> save_history_var{true};

    // Translates `text` with the service `provider` names ("google", "bing",
    // "yandex", "libre"; anything else is the offline table) and its fallbacks.
    // A blank text needs no translation: it is its own result, nothing is
    // started, the callback is not called and false is returned.
    bool translate_text(const QString &text, const QString &source = QStringLiteral("auto"),
                        const QString &target = QStringLiteral("ar"), const QString &provider = QStringLiteral("google"),
                        TextCallback callback = {});

    // Translates a subtitle file line by line into a new file beside it
    // (SubtitleLines::output_path), keeping cue numbers, timing lines and blank
    // lines, with `progress` after text lines whose index is a multiple of 5.
    // The file is read and written on a worker thread, the translation written
    // whole or not at all. A service that keeps failing is left out for the
    // rest of the file (failures_before_skipping), so a file of thousands of
    // lines never waits on a dead service line after line. `done` is called
    // once, whatever the end.
    FileRunId translate_subtitle_file(const QString &subtitle_path, const QString &source_lang,
                                      const QString &target_lang, const QString &provider,
                                      ProgressCallback progress, FileCallback done);

    // As translate_subtitle_file, into `output_path` (replaced when it exists;
    // never the input itself).
    FileRunId translate_subtitle_file_to(const QString &subtitle_path, const QString &output_path,
                                         const QString &source_lang, const QString &target_lang,
                                         const QString &provider, ProgressCallback progress, FileCallback done);

    // Stops a subtitle file run: its request under way is aborted, no line is
    // sent any more, nothing is written, and its `done` gets a cancelled
    // outcome. False when the run has ended already or is writing its file
    // (its outcome follows then as usual).
    bool cancel_subtitle_file(FileRunId run);

    // With a "title": the record gains "title_translated" and "original_title".
    // The default provider is used, from automatic detection.
    void translate_video_title(QVariantMap video_info, const QString &target_lang, InfoCallback done);
    // With a non-empty "description": its first `max_length` characters are
    // translated into "description_translated".
    void translate_video_description(QVariantMap video_info, const QString &target_lang, int max_length,
                                     InfoCallback done);

    const QString &translation_history_file() const { return history_.path(); }
    QList<ordered_json> translation_history() const { return history_.records(); }
    void load_history() { history_.load(); }
    // Writes the history (while saving is on).
    void save_history();
    // Appends a record of this moment and writes the file (while saving is on).
    void add_to_history(const QString &original, const QString &translated, const QString &source_lang,
                        const QString &target_lang);
    // Empties the list and saves it (while saving is on).
    void clear_history();
    // Waits until the history writes asked for are done.
    void flush() { history_.flush(); }

    TranslationServiceSettings &settings() { return settings_; }
    void set_request_timeout_ms(int milliseconds) { timeout_ms_ = milliseconds; }
    int request_timeout_ms() const { return timeout_ms_; }
    void set_clock(Clock clock);

    // `text` cut to its first `count` characters (a character beyond the Basic
    // Multilingual Plane counts once and is never split).
    static QString first_characters(const QString &text, int count);

private:
    struct FileRunState;
    struct TextJob
    {
        QString text;
        QString source;
        QString target;
        TextCallback callback;
        // A line of a subtitle file run: its cancel flag and the services it skips.
        std::shared_ptr<FileRunState> run;
        // A service was asked and gave no answer.
        bool fell_back = false;
    };
    struct SubtitleJob;

    void ask(TranslationService::Provider service, TextJob job);
    void on_reply(TranslationService::Provider service, TextJob job, QNetworkReply *reply, bool timed_out,
                  bool too_large, int timeout_ms);
    void fall_back(TranslationService::Provider failed, TextJob job, const QString &error);
    void pass_on(TranslationService::Provider failed, TextJob job);
    void translate_offline(TextJob job);
    void start_subtitle_lines(const std::shared_ptr<SubtitleJob> &job);
    void end_subtitle_file(const std::shared_ptr<SubtitleJob> &job, FileOutcome outcome);
    void deliver(TextCallback callback, const QString &result);
    QString scrubbed(QString text, const QNetworkReply *reply) const;
    void next_subtitle_line(const std::shared_ptr<SubtitleJob> &job);
    void finish_subtitle_file(const std::shared_ptr<SubtitleJob> &job);

    QNetworkAccessManager *network_;
    TranslationHistoryStore history_;
    TranslationServiceSettings settings_;
    int timeout_ms_ = default_timeout_ms;
    Clock clock_;
    QList<QPointer<QNetworkReply>> replies_;
    QHash<FileRunId, std::shared_ptr<SubtitleJob>> file_runs_;
    FileRunId last_file_run_ = 0;
};

} // namespace orvex
