/*
 * Translates single texts, video details and whole subtitle files through web services, with a
 * built-in word table as the last resort. A TextJob carries a text and its callback through ask
 * and on_reply; a failure moves it on by pass_on to Google and from there to translate_offline,
 * and deliver queues the result. A subtitle file is a SubtitleJob that is read on a worker thread,
 * translated one line at a time and written on a worker thread. Its FileRunState is shared with
 * the jobs of its lines, so cancellation and the failure counts reach them all.
 */
#include "extras/TranslationManager.h"

#include "app/Console.h"
#include "extras/OfflineTranslator.h"
#include "extras/SubtitleLines.h"
#include "i18n/LanguageManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>

#include <algorithm>

namespace orvex {

using Provider = TranslationService::Provider;

// What the lines of one subtitle file run share.
struct TranslationManager::FileRunState
{
    // Set once by cancel_subtitle_file and checked by each step that resumes later, which then
    // returns without answering.
    bool cancelled = false;
    // The request under way for the run's current line.
    QPointer<QNetworkReply> reply;
    // Per service: failures in a row, and whether it is left out for the rest of the file.
    int failures_in_row[4] = {};
    bool skipped[4] = {};
    // Lines that ended in the word table because a service failed or was skipped. Lines of a run
    // that was given the word table from the start are not counted.
    int word_table_lines = 0;
};

// State of one subtitle file from reading to writing. The table of runs and the pending callbacks
// share its ownership, so it outlives its removal from the table for as long as a worker or reply
// still refers to it.
struct TranslationManager::SubtitleJob
{
    // Cancelling works in the first two phases; once Writing is set the run goes through to its
    // end.
    enum class Phase { Reading, Translating, Writing };

    FileRunId id = 0;
    Phase phase = Phase::Reading;
    QString output_path;
    QStringList lines;
    // Where each line's text to translate begins (-1: kept as it is).
    QList<qsizetype> starts;
    // Index of the line being translated; it moves on only when that line has its result or has no
    // text.
    qsizetype next = 0;
    int text_lines = 0;
    QString source;
    QString target;
    QString provider;
    ProgressCallback progress;
    FileCallback done;
    std::shared_ptr<FileRunState> run = std::make_shared<FileRunState>();
};

namespace {

// What became of one transfer besides what the reply knows.
struct Transfer
{
    bool timed_out = false;
    bool too_large = false;
};

// Reads the whole file as UTF-8 or fails with a reason; undecodable bytes refuse the file instead
// of being replaced in the translation.
bool read_subtitle_file(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // One byte more than the limit is requested: getting it proves the file too large without
    // reading the rest.
    const QByteArray bytes = file.read(TranslationManager::max_subtitle_bytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (bytes.size() > TranslationManager::max_subtitle_bytes) {
        *error = QStringLiteral("The subtitle file is larger than %1 MiB")
                     .arg(TranslationManager::max_subtitle_bytes / (1024 * 1024));
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    *text = decoder(bytes);
    // The decoder knows of bad bytes only after the conversion above has run, so the order
    // matters.
    if (decoder.hasError()) {
        *error = QStringLiteral("The subtitle file is not UTF-8 text");
        return false;
    }
    return true;
}

// A subtitle file as read on a worker thread.
struct SubtitleFileRead
{
    QString error; // empty: read
    QStringList lines;
    QList<qsizetype> starts;
};

// Runs on a pool thread, so it works on its arguments and its own result only. A non-empty `error`
// tells the manager to ignore the lists.
SubtitleFileRead read_subtitle_lines(const QString &input_path, const QString &output_path)
{
    SubtitleFileRead read;
    const QFileInfo input(input_path);
    if (!input.exists()) {
        read.error = QStringLiteral("Subtitle file not found");
        return read;
    }
    QString text;
    if (!read_subtitle_file(input_path, &text, &read.error))
        return read;
    // Whatever a link or a name rule may say, the source is never written over.
    if (QFileInfo(output_path).canonicalFilePath() == input.canonicalFilePath()) {
        // An output that does not exist yet has an empty canonical path, which cannot equal that
        // of the existing input; only a real clash gets here.
        read.error = QStringLiteral("The translation would replace the subtitle file");
        return read;
    }
    read.lines = SubtitleLines::split(text);
    read.starts = SubtitleLines::text_starts(read.lines);
    return read;
}

// Writes the whole translation or nothing; empty, or why it failed.
QString write_subtitle_translation(const QString &output_path, const QStringList &lines)
{
    QSaveFile file(output_path);
    // QSaveFile writes to a temporary file and renames it on commit. Without this line's setting
    // it stays a strict rule: where no temporary file can be made, opening fails instead of
    // writing into the old file directly.
    file.setDirectWriteFallback(false);
    const QByteArray bytes = SubtitleLines::join(lines).toUtf8();
    // The chain stops at the first failure, so a short write does not reach commit() and an
    // existing output keeps its content.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    // Taken before cancelWriting(), so that the text describes the failure itself.
    const QString error = file.errorString();
    file.cancelWriting();
    return error.isEmpty() ? QStringLiteral("The translation could not be written") : error;
}

} // namespace

// The English names double as translation keys once lowered ("Arabic" looks up "arabic"), so
// changing one here also needs the matching key in the language texts.
const QList<std::pair<QString, QString>> &TranslationManager::SUPPORTED_LANGUAGES()
{
    static const QList<std::pair<QString, QString>> languages{
        {QStringLiteral("ar"), QStringLiteral("Arabic")},     {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("de"), QStringLiteral("German")},     {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")}, {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")},    {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},     {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("fa"), QStringLiteral("Persian")},    {QStringLiteral("ur"), QStringLiteral("Urdu")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},      {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},     {QStringLiteral("sv"), QStringLiteral("Swedish")},
        {QStringLiteral("da"), QStringLiteral("Danish")},     {QStringLiteral("fi"), QStringLiteral("Finnish")},
        {QStringLiteral("el"), QStringLiteral("Greek")},      {QStringLiteral("he"), QStringLiteral("Hebrew")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")}, {QStringLiteral("ms"), QStringLiteral("Malay")},
        {QStringLiteral("th"), QStringLiteral("Thai")},       {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
    };
    return languages;
}

// The codes are what translate_text receives and what provider_display_name appends to
// "provider_"; a code that TranslationService does not know is handled by the word table.
const QList<std::pair<QString, QString>> &TranslationManager::TRANSLATION_PROVIDERS()
{
    static const QList<std::pair<QString, QString>> providers{
        {QStringLiteral("google"), QStringLiteral("🌐 Google Translate")},
        {QStringLiteral("bing"), QStringLiteral("🌐 Bing Translator")},
        {QStringLiteral("yandex"), QStringLiteral("🌐 Yandex Translate")},
        {QStringLiteral("libre"), QStringLiteral("🌐 LibreTranslate")},
        {QStringLiteral("offline"), QStringLiteral("📚 Offline (Limited)")},
    };
    return providers;
}

// A code outside the table is shown as it is.
QString TranslationManager::language_display_name(const QString &code)
{
    // The text key of each language of the boxes: its English name in lower case.
    for (const auto &[language, name] : SUPPORTED_LANGUAGES()) {
        if (language == code)
            return orvex::tr(name.toLower());
    }
    return code;
}

QString TranslationManager::provider_display_name(const QString &code)
{
    for (const auto &[provider, name] : TRANSLATION_PROVIDERS()) {
        if (provider == code)
            return orvex::tr(QStringLiteral("provider_") + code);
    }
    return code;
}

// A given network manager is used without being adopted here; otherwise one is made as a child.
// History and service settings are both loaded before the constructor returns. The default clock
// gives seconds since the epoch with a fraction.
TranslationManager::TranslationManager(const QString &data_dir, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent),
      network_(network ? network : new QNetworkAccessManager(this)),
      history_(QDir(data_dir).filePath(QStringLiteral("translation_history.json"))),
      settings_(QDir(data_dir).filePath(QString::fromLatin1(TranslationServiceSettings::file_name))),
      clock_([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
    history_.load();
    settings_.load();
}

TranslationManager::~TranslationManager()
{
    // Requests still under way end here, unanswered.
    for (const QPointer<QNetworkReply> &reply : std::as_const(replies_)) {
        if (reply) {
            // Disconnecting comes first because abort() emits finished at once, which would run
            // on_reply on an object that is being destroyed.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
    // History saves are written in the background, so the queued ones are flushed before the store
    // goes away.
    history_.flush();
}

// The clock must return seconds since the epoch: add_to_history multiplies its value by 1000 to
// get milliseconds.
void TranslationManager::set_clock(Clock clock)
{
    clock_ = std::move(clock);
}

// Counts a surrogate pair as one character, so a cut cannot split it. For "a😀b" and a count of 2
// the result has three UTF-16 units, "a" and the whole emoji. A count of 0 or less gives an empty
// text.
QString TranslationManager::first_characters(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; end < text.size() && taken < count; ++taken) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// False means a blank text, whose callback will not be called; callers that must answer anyway
// have to do it themselves, as the two video functions do. Otherwise the callback gets a text even
// when the services fail, because the word table ends the chain.
bool TranslationManager::translate_text(const QString &text, const QString &source, const QString &target,
                                        const QString &provider_code, TextCallback callback)
{
    if (text.trimmed().isEmpty())
        return false;
    // The empty run pointer marks a text on its own: no cancellation, no failure counting and no
    // skipped services.
    TextJob job{text, source, target, std::move(callback), {}, false};
    Provider service;
    if (TranslationService::from_code(provider_code, &service))
        ask(service, std::move(job));
    else
        translate_offline(std::move(job));
    return true;
}

// Sends one job to one service. The job is moved into the finished handler, which owns it until
// on_reply decides where it goes next.
void TranslationManager::ask(Provider service, TextJob job)
{
    if (job.run) {
        if (job.run->cancelled)
            return;
        // A service given up for this file is passed over without a request or a log line, which
        // saves the wait for another failure.
        if (job.run->skipped[int(service)])
            return pass_on(service, std::move(job));
    }
    // Google is sent the text without its surrounding white space.
    const QString sent = service == Provider::Google ? job.text.trimmed() : job.text;
    const TranslationService::Request prepared =
        TranslationService::request(service, sent, job.source, job.target, settings_);

    QNetworkRequest request(prepared.url);
    // A request that carries a credential may be redirected only within its own origin, so the
    // credential does not travel to another host. Others may go elsewhere, but not from https to
    // http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         prepared.carries_secret ? QNetworkRequest::SameOriginRedirectPolicy
                                                 : QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto &[name, value] : prepared.headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = prepared.method == "POST" ? network_->post(request, prepared.body) : network_->get(request);
    // Drops the entries whose reply has been deleted, which the QPointer shows as null, so the
    // list does not grow.
    replies_.removeAll(QPointer<QNetworkReply>());
    replies_.append(reply);
    // Remembered so that cancelling the file can abort the request of its current line.
    if (job.run)
        job.run->reply = reply;

    // Shared by three lambdas: the timer and the size check record why they aborted, and the
    // finished handler reads it.
    auto transfer = std::make_shared<Transfer>();
    // The whole request, not only each pause in it, is bounded.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, transfer] {
        transfer->timed_out = true;
        reply->abort();
    });
    deadline->start(timeout_ms_);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, transfer](qint64 received, qint64) {
        if (received > max_answer_bytes && !transfer->too_large) {
            // Set before abort(), which emits finished on the spot; on_reply would otherwise see
            // only a cancelled operation. The test of the flag above keeps further progress
            // signals from aborting again.
            transfer->too_large = true;
            reply->abort();
        }
    });
    // The timeout is copied now, so the error names the limit this request really had even if the
    // setting changes meanwhile.
    connect(reply, &QNetworkReply::finished, this,
            [this, service, reply, transfer, timeout = timeout_ms_, job = std::move(job)]() mutable {
                on_reply(service, std::move(job), reply, transfer->timed_out, transfer->too_large, timeout);
            });
}

// Sorts the outcome into an error, a missing translation or a translated text. Error texts that
// come from the reply are scrubbed before they can reach the console.
void TranslationManager::on_reply(Provider service, TextJob job, QNetworkReply *reply, bool timed_out,
                                  bool too_large, int timeout_ms)
{
    // Deleted later, not now, because the reply is still emitting the signal that led here.
    reply->deleteLater();
    replies_.removeAll(QPointer<QNetworkReply>(reply));
    // A cancelled file run's line ends here, unanswered.
    if (job.run && job.run->cancelled)
        return;
    // Gives 0 when no HTTP status arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    // The order counts: an abort also sets the reply's own error, so the two recorded reasons are
    // asked first, then the HTTP status, then the general network error.
    if (timed_out) {
        error = QStringLiteral("no answer within %1 ms").arg(timeout_ms);
    } else if (too_large) {
        error = QStringLiteral("the answer is larger than %1 bytes").arg(max_answer_bytes);
    } else if (status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        error = scrubbed(QStringLiteral("HTTP status %1 %2").arg(status).arg(reason).trimmed(), reply);
    } else if (reply->error() != QNetworkReply::NoError) {
        error = scrubbed(reply->errorString(), reply);
    } else if (status == 0) {
        error = QStringLiteral("no HTTP answer");
    }
    TranslationService::Answer answer;
    if (error.isEmpty()) {
        // A transfer that went well can still hold an answer the service reader rejects; that
        // counts as a failure like any other.
        answer = TranslationService::read(service, reply->readAll());
        if (answer.kind == TranslationService::Answer::Kind::Failed)
            error = answer.error;
    }
    if (job.run) {
        // A single good answer sets the count back to 0, so only failures in a row add up; a
        // Missing answer is good in this sense. A timeout skips the service at once, since every
        // further line could cost the full wait again.
        int &failures = job.run->failures_in_row[int(service)];
        failures = error.isEmpty() ? 0 : failures + 1;
        if (failures >= failures_before_skipping || timed_out) {
            job.run->skipped[int(service)] = true;
            Console::line(QStringLiteral("⚠️ ") + TranslationService::name(service)
                          + (timed_out ? QStringLiteral(" did not answer in time")
                                       : QStringLiteral(" failed %1 times in a row").arg(failures))
                          + QStringLiteral(": not asked again for this file"));
        }
    }
    if (!error.isEmpty())
        return fall_back(service, std::move(job), error);

    // What was asked: for Google, the text without its surrounding white space.
    const QString asked = service == Provider::Google ? job.text.trimmed() : job.text;
    switch (answer.kind) {
    // A Failed answer with an error text has already left above; this case catches one whose text
    // is empty.
    case TranslationService::Answer::Kind::Failed:
        return fall_back(service, std::move(job), answer.error);
    // The service has no translation to offer: the text comes back unchanged and is not put into
    // the history.
    case TranslationService::Answer::Kind::Missing:
        return deliver(std::move(job.callback), asked);
    case TranslationService::Answer::Kind::Translated:
        // Only a service's translation is recorded; results of the word table do not pass through
        // here.
        add_to_history(asked, answer.text, job.source, job.target);
        return deliver(std::move(job.callback), answer.text);
    }
}

void TranslationManager::fall_back(Provider failed, TextJob job, const QString &error)
{
    Console::line(QStringLiteral("⚠️ ") + TranslationService::name(failed) + QStringLiteral(" error: ") + error);
    pass_on(failed, std::move(job));
}

// The next step after a failed or skipped service. Google hands over to the word table, the others
// hand over to Google: a Bing job that fails twice goes Bing, Google, word table. The chain
// therefore cannot loop.
void TranslationManager::pass_on(Provider failed, TextJob job)
{
    // Lets translate_offline tell a line that lost its service from one for which the word table
    // was chosen.
    job.fell_back = true;
    if (failed == Provider::Google)
        translate_offline(std::move(job));
    else
        ask(Provider::Google, std::move(job));
}

// The end of the chain, answered without the network. The count it keeps is what lets
// finish_subtitle_file see that no service helped at all.
void TranslationManager::translate_offline(TextJob job)
{
    if (job.run && job.fell_back)
        ++job.run->word_table_lines;
    deliver(std::move(job.callback), OfflineTranslator::translate(job.text, job.target));
}

void TranslationManager::deliver(TextCallback callback, const QString &result)
{
    if (!callback)
        return;
    // Queued so that the callback does not run inside the caller's call. Subtitle lines depend on
    // it: with the word table a direct call would go from each line straight into the next and
    // deepen the stack with the length of the file. Calls still queued when the manager is
    // destroyed are dropped.
    QMetaObject::invokeMethod(
        this, [callback = std::move(callback), result] { callback(result); }, Qt::QueuedConnection);
}

// Takes addresses and credentials out of an error text meant for the console. The reply's address
// and the requested one are both handled, because they differ after a redirect, each in its
// encoded and its readable form.
QString TranslationManager::scrubbed(QString text, const QNetworkReply *reply) const
{
    // Error texts may quote the address, whose query can carry the Yandex client id.
    for (const QUrl &url : {reply->url(), reply->request().url()}) {
        QUrl shown = url;
        shown.setQuery(QString());
        shown.setPassword(QString());
        text.replace(QString::fromUtf8(url.toEncoded()), shown.toString());
        text.replace(url.toString(), shown.toString());
    }
    // Comes after the addresses: a credential replaced earlier would alter the quoted address,
    // which would then no longer match and would keep its query. The percent-encoded form is
    // replaced too, since that is how it stands in a query.
    for (const QString &secret : {settings_.yandex_client_id(), settings_.bing_subscription_key()}) {
        // Replacing an empty string would insert the stars around every character.
        if (!secret.isEmpty()) {
            text.replace(secret, QStringLiteral("***"));
            text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("***"));
        }
    }
    return text;
}

void TranslationManager::save_history()
{
    if (save_history_var.load())
        history_.save();
}

// Stores shortened copies of both texts, cut by characters and not by UTF-16 units. One clock
// reading feeds both time fields, so they cannot disagree; 1.5 seconds becomes 1500 milliseconds
// for the readable local time.
void TranslationManager::add_to_history(const QString &original, const QString &translated,
                                        const QString &source_lang, const QString &target_lang)
{
    if (!save_history_var.load())
        return;
    const double now = clock_();
    ordered_json record = ordered_json::object();
    record["original"] = first_characters(original, history_text_length).toStdString();
    record["translated"] = first_characters(translated, history_text_length).toStdString();
    record["source_lang"] = source_lang.toStdString();
    record["target_lang"] = target_lang.toStdString();
    record["timestamp"] = now;
    record["datetime"] = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0))
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             .toStdString();
    // Each record is saved as it is added, without a separate call to save_history.
    history_.add(std::move(record), true);
}

// The store empties only its list, so the file changes through save_history, which writes only
// while history saving is switched on.
void TranslationManager::clear_history()
{
    history_.clear();
    save_history();
}

TranslationManager::FileRunId TranslationManager::translate_subtitle_file(const QString &subtitle_path,
                                                                         const QString &source_lang,
                                                                         const QString &target_lang,
                                                                         const QString &provider_code,
                                                                         ProgressCallback progress, FileCallback done)
{
    return translate_subtitle_file_to(subtitle_path, SubtitleLines::output_path(subtitle_path, target_lang),
                                      source_lang, target_lang, provider_code, std::move(progress), std::move(done));
}

// Registers the run and returns its number at once; everything else happens in later callbacks.
// `done` is called once with the outcome, whether the run succeeds, fails or is cancelled.
TranslationManager::FileRunId TranslationManager::translate_subtitle_file_to(
    const QString &subtitle_path, const QString &output_path, const QString &source_lang,
    const QString &target_lang, const QString &provider_code, ProgressCallback progress, FileCallback done)
{
    auto job = std::make_shared<SubtitleJob>();
    job->id = ++last_file_run_;
    job->output_path = output_path;
    job->source = source_lang;
    job->target = target_lang;
    job->provider = provider_code;
    job->progress = std::move(progress);
    job->done = std::move(done);
    // Entered before the worker starts, so the returned number can already be cancelled while the
    // file is being read.
    file_runs_.insert(job->id, job);

    // The file may be large, or on a slow disk or share: read off this thread.
    auto *watcher = new QFutureWatcher<SubtitleFileRead>(this);
    connect(watcher, &QFutureWatcher<SubtitleFileRead>::finished, this, [this, watcher, job] {
        watcher->deleteLater();
        // A cancelled run has had its answer from cancel_subtitle_file; the worker could not be
        // stopped, so its result is dropped here.
        if (job->run->cancelled)
            return;
        SubtitleFileRead read = watcher->result();
        if (!read.error.isEmpty()) {
            FileOutcome outcome;
            outcome.text = read.error;
            return end_subtitle_file(job, std::move(outcome));
        }
        job->lines = std::move(read.lines);
        job->starts = std::move(read.starts);
        job->phase = SubtitleJob::Phase::Translating;
        start_subtitle_lines(job);
    });
    watcher->setFuture(QtConcurrent::run(read_subtitle_lines, subtitle_path, output_path));
    return job->id;
}

// False for an unknown number, for a run that has ended and for one whose output is being written.
// Otherwise the run is over when this returns, and `done` follows from the event loop with the
// counts reached so far.
bool TranslationManager::cancel_subtitle_file(FileRunId id)
{
    const std::shared_ptr<SubtitleJob> job = file_runs_.value(id);
    if (!job || job->phase == SubtitleJob::Phase::Writing)
        return false;
    // Must be set before the abort, which emits finished immediately: on_reply then sees the flag
    // and returns instead of sending the line to the next service.
    job->run->cancelled = true;
    if (job->run->reply)
        job->run->reply->abort();
    FileOutcome outcome;
    outcome.cancelled = true;
    outcome.text = QStringLiteral("Cancelled");
    outcome.text_lines = job->text_lines;
    outcome.word_table_lines = job->run->word_table_lines;
    end_subtitle_file(job, std::move(outcome));
    return true;
}

void TranslationManager::start_subtitle_lines(const std::shared_ptr<SubtitleJob> &job)
{
    // The total is compared at the end with the lines that fell back to the word table.
    job->text_lines = int(std::count_if(job->starts.cbegin(), job->starts.cend(), [](qsizetype start) {
        return start >= 0;
    }));
    next_subtitle_line(job);
}

// Moves to the next line that has text, sends it and returns; the callback stores the result and
// calls this again. So one line is under way at a time, and failures are counted in file order.
void TranslationManager::next_subtitle_line(const std::shared_ptr<SubtitleJob> &job)
{
    if (job->run->cancelled)
        return;
    const qsizetype count = job->lines.size();
    while (job->next < count) {
        const qsizetype index = job->next;
        const qsizetype start = job->starts.at(index);
        const QString line = job->lines.at(index);
        // Lines without text, such as blank ones, are written trimmed; a line with text keeps this
        // form only until its translation replaces it.
        job->lines[index] = line.trimmed();
        if (start < 0) {
            ++job->next;
            continue;
        }
        // Only a SubStation line has a part before its text (the Dialogue
        // fields); its line breaks are written "\N".
        const QString prefix = line.left(start);
        const bool substation = start > 0;
        // In a Dialogue line ending in "Hi\NYou" the service gets "Hi" and "You" on two lines, and
        // the fields before them are kept aside in `prefix`. The lower-case "\n" is treated as a
        // break too and comes back as "\N".
        QString text = line.mid(start).trimmed();
        if (substation)
            text.replace(QLatin1String("\\N"), QLatin1String("\n")).replace(QLatin1String("\\n"), QLatin1String("\n"));
        // Captures values, not references, because it runs from the event loop after this function
        // has returned.
        const auto on_line = [this, job, index, count, prefix, substation](const QString &result) {
            // The run may have been cancelled while this result was waiting in the queue.
            if (job->run->cancelled)
                return;
            // The pair of carriage return and line feed is reduced first; taken singly it would
            // give two breaks. A real line break left in the text would split the Dialogue line in
            // the file.
            QString translated = result;
            if (substation)
                translated.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                    .replace(u'\r', u'\n')
                    .replace(QLatin1String("\n"), QLatin1String("\\N"));
            job->lines[index] = prefix + translated;
            job->next = index + 1;
            // Reported only for text lines whose index is a multiple of 5: index 10 of 40 lines
            // gives 25. It stays below 100, so the end of the run is known from `done`.
            if (job->progress && index % 5 == 0)
                job->progress(double(index) / double(count) * 100.0);
            next_subtitle_line(job);
        };
        // Carrying the run makes the line cancellable and lets its failures count for the whole
        // file.
        TextJob line_job{text, job->source, job->target, on_line, job->run, false};
        Provider service;
        if (TranslationService::from_code(job->provider, &service))
            ask(service, std::move(line_job));
        else
            translate_offline(std::move(line_job));
        // The loop must not go on here: on_line resumes it once this line is answered.
        return;
    }
    finish_subtitle_file(job);
}

// Decides whether there is something worth writing, then hands the lines to a worker thread.
void TranslationManager::finish_subtitle_file(const std::shared_ptr<SubtitleJob> &job)
{
    FileOutcome outcome;
    outcome.text_lines = job->text_lines;
    outcome.word_table_lines = job->run->word_table_lines;
    // When each text line fell back to the word table, the file is not written and the outcome
    // says so. One line from a service is enough to write it, and so is a run that was given the
    // word table from the start, whose count stays 0. A file without text lines is written as
    // well.
    if (outcome.text_lines > 0 && outcome.word_table_lines == outcome.text_lines) {
        outcome.word_table_only = true;
        outcome.text = QStringLiteral("No translation service answered");
        Console::line(QStringLiteral("⚠️ No translation service answered for any line: nothing written to ")
                      + job->output_path);
        return end_subtitle_file(job, std::move(outcome));
    }
    // Set before the worker starts; from here on cancel_subtitle_file refuses, so a cancelled
    // outcome cannot be reported for a file that gets written.
    job->phase = SubtitleJob::Phase::Writing;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, job, outcome]() mutable {
        watcher->deleteLater();
        const QString error = watcher->result();
        outcome.ok = error.isEmpty();
        // The text holds the output's path on success and the reason on failure, so `ok` has to be
        // read first.
        outcome.text = outcome.ok ? job->output_path : error;
        end_subtitle_file(job, std::move(outcome));
    });
    watcher->setFuture(QtConcurrent::run(write_subtitle_translation, job->output_path, job->lines));
}

// The common end of a run. Removing it from the table makes a later cancel return false, and the
// queued call keeps `done` from running inside cancel_subtitle_file.
void TranslationManager::end_subtitle_file(const std::shared_ptr<SubtitleJob> &job, FileOutcome outcome)
{
    file_runs_.remove(job->id);
    if (job->done)
        QMetaObject::invokeMethod(
            this, [done = job->done, outcome = std::move(outcome)] { done(outcome); }, Qt::QueuedConnection);
}

// Adds "title_translated" and "original_title" to a copy of the details. Without a title the
// details come back unchanged; a blank title is used as its own translation, so `done` is answered
// in each case.
void TranslationManager::translate_video_title(QVariantMap video_info, const QString &target_lang, InfoCallback done)
{
    // For the paths that ask no service: queued, so that `done` does not run inside this call. The
    // translated path needs no queueing of its own, because deliver already does it.
    const auto finish = [this, done](QVariantMap info) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done, info = std::move(info)] { done(info); }, Qt::QueuedConnection);
    };
    if (!video_info.contains(QStringLiteral("title")))
        return finish(std::move(video_info));
    const QString title = video_info.value(QStringLiteral("title")).toString();
    const auto with_title = [title](QVariantMap info, const QString &translated) {
        info.insert(QStringLiteral("title_translated"), translated);
        info.insert(QStringLiteral("original_title"), title);
        return info;
    };
    // The lambda takes a copy of the details, since the original is still needed below when
    // translate_text refuses a blank title.
    const bool started = translate_text(title, QStringLiteral("auto"), target_lang, QStringLiteral("google"),
                                        [done, info = video_info, with_title](const QString &translated) {
                                            if (done)
                                                done(with_title(info, translated));
                                        });
    if (!started)
        finish(with_title(std::move(video_info), title));
}

// Translates at most `max_length` characters from the start of the description and stores them as
// "description_translated"; the full description stays in place. An empty or absent one returns
// the details without that key.
void TranslationManager::translate_video_description(QVariantMap video_info, const QString &target_lang,
                                                     int max_length, InfoCallback done)
{
    const auto finish = [this, done](QVariantMap info) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done, info = std::move(info)] { done(info); }, Qt::QueuedConnection);
    };
    const QString description = video_info.value(QStringLiteral("description")).toString();
    if (description.isEmpty())
        return finish(std::move(video_info));
    const QString part = first_characters(description, max_length);
    const bool started = translate_text(part, QStringLiteral("auto"), target_lang, QStringLiteral("google"),
                                        [done, info = video_info](const QString &translated) mutable {
                                            info.insert(QStringLiteral("description_translated"), translated);
                                            if (done)
                                                done(info);
                                        });
    // The cut part can be blank although the description is not, for example when it begins with
    // many spaces; it is then stored as it stands.
    if (!started) {
        video_info.insert(QStringLiteral("description_translated"), part);
        finish(std::move(video_info));
    }
}

} // namespace orvex
