#include "desktop/InstanceHandOff.h"

#include "desktop/InstanceServer.h"

#include <QLocalSocket>
#include <QTimer>

namespace orvex {

namespace {

constexpr int retry_ms = 100;

} // namespace

InstanceHandOff::InstanceHandOff(const QString &path, const QStringList &addresses, int patience_ms, int answer_ms,
                                 QObject *parent)
    : QObject(parent),
      path_(path),
      message_(InstanceServer::message(addresses)),
      patience_ms_(std::max(0, patience_ms)),
      answer_ms_(std::max(0, answer_ms)),
      socket_(new QLocalSocket(this)),
      retry_(new QTimer(this)),
      deadline_(new QTimer(this))
{
    retry_->setSingleShot(true);
    retry_->setInterval(retry_ms);
    connect(retry_, &QTimer::timeout, this, &InstanceHandOff::try_connect);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { finish(Outcome::NoAnswer); });
    connect(socket_, &QLocalSocket::connected, this, &InstanceHandOff::on_connected);
    connect(socket_, &QLocalSocket::readyRead, this, &InstanceHandOff::on_ready_read);
    connect(socket_, &QLocalSocket::errorOccurred, this, &InstanceHandOff::on_error);
}

void InstanceHandOff::start()
{
    clock_.start();
    // Connecting itself never takes long on a local socket.
    deadline_->start(patience_ms_ + 1000);
    try_connect();
}

void InstanceHandOff::try_connect()
{
    if (finished_)
        return;
    socket_->abort();
    reply_.clear();
    socket_->connectToServer(path_);
}

void InstanceHandOff::on_connected()
{
    deadline_->start(answer_ms_);
    socket_->write(message_);
}

void InstanceHandOff::on_ready_read()
{
    reply_ += socket_->readAll();
    if (reply_.startsWith("ok\n"))
        finish(Outcome::Delivered);
    else if (reply_.size() > 64)
        finish(Outcome::NoAnswer);
}

void InstanceHandOff::on_error()
{
    if (finished_)
        return;
    const auto error = socket_->error();
    // The answer may arrive together with the close.
    if (error == QLocalSocket::PeerClosedError) {
        reply_ += socket_->readAll();
        finish(reply_.startsWith("ok\n") ? Outcome::Delivered : Outcome::NoAnswer);
        return;
    }
    const bool not_there_yet = error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
    if (not_there_yet && clock_.elapsed() + retry_ms <= patience_ms_) {
        retry_->start();
        return;
    }
    finish(Outcome::NoAnswer);
}

void InstanceHandOff::finish(Outcome outcome)
{
    if (finished_)
        return;
    finished_ = true;
    outcome_ = outcome;
    retry_->stop();
    deadline_->stop();
    socket_->abort();
    Q_EMIT done(outcome);
}

} // namespace orvex
