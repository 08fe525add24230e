#include "download/FormatPrefetch.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "download/FileTypeAnalyzer.h"
#include "download/FormatListing.h"
#include "tools/YtdlpCommand.h"

#include <algorithm>
#include <utility>

namespace orvex {

bool FormatPrefetch::wants(const QString &address)
{
    const QString url = address.trimmed();
    if (!url.startsWith(QLatin1String("https://")) && !url.startsWith(QLatin1String("http://")))
        return false;
    if (FileTypeAnalyzer::get_download_method(url) == QLatin1String("direct"))
        return false;
    if (FileTypeAnalyzer::is_list_address(url))
        return false;
    return YtdlpCommand::format_listing(url).ok();
}

bool FormatPrefetch::looks_pasted(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return after.size() - prefix - suffix >= 2;
}

FormatPrefetch::FormatPrefetch(std::function<QString()> ytdlp_path, QObject *parent)
    : QObject(parent),
      ytdlp_path_(std::move(ytdlp_path)),
      listing_(new FormatListing(this))
{
    pause_.setSingleShot(true);
    pause_.setInterval(pause_ms);
    connect(&pause_, &QTimer::timeout, this, [this] { start(std::exchange(pending_, QString())); });
    connect(listing_, &FormatListing::finished, this, &FormatPrefetch::on_finished);
}

FormatPrefetch::~FormatPrefetch() = default;

bool FormatPrefetch::is_running() const
{
    return listing_->is_running();
}

void FormatPrefetch::set_timeout(int milliseconds)
{
    listing_->set_timeout(milliseconds);
}

void FormatPrefetch::remember(const QString &text)
{
    if (text == current_text_)
        return;
    previous_text_ = std::exchange(current_text_, text);
}

void FormatPrefetch::field_changed(const QString &text)
{
    remember(text);
    if (claimed_)
        return;
    const QString address = text.trimmed();
    if (pause_.isActive() && address != pending_) {
        pause_.stop();
        pending_.clear();
    }
    if (!address_.isEmpty() && address != address_)
        cancel();
}

void FormatPrefetch::field_edited(const QString &text)
{
    // When textChanged came first, the text before this edit is the one before the last.
    const QString before = text == current_text_ ? previous_text_ : current_text_;
    remember(text);
    if (claimed_)
        return;
    field_changed(text);
    const QString address = text.trimmed();
    if (looks_pasted(before, text)) {
        pause_.stop();
        pending_.clear();
        start(address);
        return;
    }
    if (!wants(address) || address == address_)
        return;
    pending_ = address;
    pause_.start();
}

void FormatPrefetch::field_pasted(const QString &text)
{
    remember(text);
    if (claimed_)
        return;
    field_changed(text);
    pause_.stop();
    pending_.clear();
    start(text.trimmed());
}

void FormatPrefetch::start(const QString &address)
{
    if (claimed_ || !wants(address))
        return;
    if (address == address_ && (listing_->is_running() || answer_))
        return;
    const QString program = ytdlp_path_ ? ytdlp_path_() : QString();
    if (program.isEmpty())
        return;
    cancel();
    address_ = address;
    Console::line(QStringLiteral("🔍 Listing ahead: ") + AddressRedaction::address(address));
    listing_->try_fetch_formats(program, address);
    Q_EMIT started(address);
}

void FormatPrefetch::cancel()
{
    pause_.stop();
    pending_.clear();
    listing_->cancel();
    answer_.reset();
    address_.clear();
    claimed_ = false;
}

FormatPrefetch::Claim FormatPrefetch::claim(const QString &address, Answer *answer)
{
    pause_.stop();
    pending_.clear();
    if (address.isEmpty() || address != address_)
        return Claim::None;
    if (listing_->is_running()) {
        claimed_ = true;
        return Claim::Pending;
    }
    if (answer_ && answered_.isValid() && answered_.elapsed() <= max_age_ms_) {
        *answer = std::move(*answer_);
        answer_.reset();
        address_.clear();
        return Claim::Ready;
    }
    // Too old to trust: listed again by the caller.
    cancel();
    return Claim::None;
}

void FormatPrefetch::on_finished(bool ok, const QString &message, const ListingResult &result)
{
    if (claimed_) {
        claimed_ = false;
        address_.clear();
        Q_EMIT claimed_answer(ok, message, result);
        return;
    }
    answer_ = Answer{ok, message, result};
    answered_.start();
    Q_EMIT prefetched(address_, ok);
}

} // namespace orvex
