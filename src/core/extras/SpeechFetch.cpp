/*
 * Downloads a list of text pieces one after another and joins the answers into a single MP3 file.
 * start() resets the state and opens the file, next() sends the request for the current piece,
 * on_ready_read() checks and writes the bytes as they come, and on_finished() judges the whole
 * answer and moves on to the next piece. Errors end in fail(), and running_ keeps late calls from
 * acting on a fetch that is over. The signals and the timer drive everything after start(), so the
 * object needs a running event loop.
 */
#include "extras/SpeechFetch.h"

#include "app/Endpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <utility>

namespace orvex {

namespace {
// Enough to tell an ID3 tag ("ID3") or an MPEG frame sync (11 set bits) from anything else.
constexpr qsizetype head_size = 3;
}

SpeechFetch::SpeechFetch(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent),
      network_(network)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no answer within %1 ms").arg(timeout_ms_)); });
}

SpeechFetch::~SpeechFetch()
{
    drop_reply();
}

QUrl SpeechFetch::request_url(const QString &piece, const QString &lang)
{
    QUrl url = Endpoints::url(Endpoints::speech_host, QStringLiteral("/translate_tts"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ie"), QStringLiteral("UTF-8"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("tw-ob"));
    query.addQueryItem(QStringLiteral("tl"), lang);
    // Every character that means something in a query is escaped, so a text
    // with '&', '=', '+' or '#' arrives as written.
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(piece)));
    // The text is already escaped here, so "a&b" stands as "a%26b"; strict mode takes the query as
    // it is.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool SpeechFetch::looks_like_mp3(const QByteArray &head)
{
    if (head.startsWith("ID3"))
        return true;
    // The first byte must be 0xFF and the top three bits of the second must be set: 0xFB & 0xE0
    // gives 0xE0 and passes, 0xD8 & 0xE0 gives 0xC0 and does not. The casts matter because char
    // may be signed.
    return head.size() >= 2 && quint8(head.at(0)) == 0xFF && (quint8(head.at(1)) & 0xE0) == 0xE0;
}

void SpeechFetch::start(const QStringList &pieces, const QString &lang, const QString &path, int timeout_ms,
                        qint64 max_bytes)
{
    // A start during a running fetch replaces it, and no finished() is emitted for the earlier
    // one.
    drop_reply();
    pieces_ = pieces;
    lang_ = lang;
    index_ = 0;
    timeout_ms_ = timeout_ms;
    max_bytes_ = max_bytes;
    written_ = 0;
    running_ = true;
    file_.close();
    file_.setFileName(path);
    // If a start fails as run 1 and another follows before the event loop turns, run_ is 2 and the
    // queued failure of run 1 is ignored.
    const quint64 this_run = ++run_;
    // Never from inside the call, and never for a later run.
    const auto fail_later = [this, this_run](const QString &error) {
        QMetaObject::invokeMethod(
            this,
            [this, this_run, error] {
                if (this_run == run_)
                    fail(error);
            },
            Qt::QueuedConnection);
    };
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail_later(QStringLiteral("cannot write the audio file: ") + file_.errorString());
    if (pieces_.isEmpty())
        return fail_later(QStringLiteral("nothing to read"));
    next();
}

void SpeechFetch::cancel()
{
    running_ = false;
    drop_reply();
    file_.close();
}

void SpeechFetch::next()
{
    // These two belong to one answer and start afresh with each piece; written_ and the open file
    // carry on through all pieces.
    head_.clear();
    checked_ = false;
    QNetworkRequest request(request_url(pieces_.at(index_), lang_));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0"));
    request.setTransferTimeout(timeout_ms_);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &SpeechFetch::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &SpeechFetch::on_finished);
    // The whole request, not only each pause in it, is bounded.
    deadline_.start(timeout_ms_);
}

void SpeechFetch::on_ready_read()
{
    if (!running_ || !reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // a redirect being followed
    if (status != 200) {
        // Told in on_finished(); aborting here, while Qt is still busy with
        // the error, would confuse the reply. The body is dropped as it comes.
        reply_->readAll();
        return;
    }
    QByteArray bytes = reply_->readAll();
    if (!checked_) {
        head_ += bytes;
        if (head_.size() < head_size)
            return;
        if (!looks_like_mp3(head_))
            return fail(QStringLiteral("the answer is not audio"));
        checked_ = true;
        // Takes over every byte held back so far, not just the latest chunk, so the start of the
        // audio is written too.
        bytes = std::exchange(head_, QByteArray());
    }
    // Counted before writing: with a limit of 1000 and 900 written, a chunk of 200 makes 1100 and
    // fails without reaching the file.
    written_ += bytes.size();
    if (written_ > max_bytes_)
        return fail(QStringLiteral("the answer is larger than %1 bytes").arg(max_bytes_));
    if (file_.write(bytes) != bytes.size())
        return fail(QStringLiteral("cannot write the audio file: ") + file_.errorString());
}

void SpeechFetch::on_finished()
{
    if (!running_ || !reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Picks up bytes still unread; this call may itself fail and clear reply_, hence the check of
    // running_ after it.
    if (reply_->error() == QNetworkReply::NoError && status == 200)
        on_ready_read();
    if (!running_)
        return; // failed while reading the rest
    // Comes before the error checks, because Qt also reports an HTTP error status as a reply
    // error, and the status says more.
    if (status != 0 && status != 200)
        return fail(status_error());
    if (reply_->error() == QNetworkReply::OperationCanceledError)
        return fail(QStringLiteral("no answer within %1 ms").arg(timeout_ms_)); // the transfer time-out
    if (reply_->error() != QNetworkReply::NoError)
        return fail(scrubbed(reply_->errorString()));
    if (status == 0)
        return fail(QStringLiteral("no HTTP answer"));
    if (!checked_) {
        // A whole answer shorter than the head is still judged by what came.
        if (!looks_like_mp3(head_))
            return fail(QStringLiteral("the answer is not audio"));
        if (file_.write(head_) != head_.size())
            return fail(QStringLiteral("cannot write the audio file: ") + file_.errorString());
        written_ += head_.size();
    }
    drop_reply();
    // With three pieces the index goes to 1 and 2, each sending a request, then to 3, which ends
    // the fetch.
    if (++index_ < pieces_.size())
        return next();
    running_ = false;
    // Buffered bytes may fail to reach the disk only now, so success is not reported before the
    // flush.
    if (!file_.flush()) {
        const QString error = QStringLiteral("cannot write the audio file: ") + file_.errorString();
        file_.close();
        Q_EMIT finished(false, error);
        return;
    }
    file_.close();
    Q_EMIT finished(true, QString());
}

void SpeechFetch::fail(const QString &error)
{
    if (!running_)
        return;
    // Cleared before the signal, so a slot connected to finished() can call start() again.
    running_ = false;
    drop_reply();
    file_.close();
    Q_EMIT finished(false, error);
}

void SpeechFetch::drop_reply()
{
    deadline_.stop();
    if (reply_) {
        QNetworkReply *reply = reply_;
        // abort() can emit finished() at once, so the pointer is cleared and the signals are cut
        // first; otherwise on_finished() would run again from here. Deletion is deferred because
        // this may be running inside one of the reply's own signals.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QString SpeechFetch::status_error() const
{
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Gives, for example, "HTTP status 404 Not Found"; trimming removes the trailing space when
    // the server sends no reason.
    return QStringLiteral("HTTP status %1 %2").arg(status).arg(reason).trimmed();
}

QString SpeechFetch::scrubbed(const QString &text) const
{
    // Error texts may quote the address, whose query holds the text read aloud.
    QString result = text;
    if (reply_) {
        // After a redirect the reply's address differs from the requested one, so both are
        // replaced, each in its encoded and its readable form.
        for (const QUrl &url : {reply_->url(), reply_->request().url()}) {
            QUrl shown = url;
            shown.setQuery(QString());
            result.replace(QString::fromUtf8(url.toEncoded()), shown.toString());
            result.replace(url.toString(), shown.toString());
        }
    }
    return result;
}

} // namespace orvex
