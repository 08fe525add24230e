#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;
class QTimer;

namespace orvex {

// A later start's end of the hand-off: sends the addresses it was given to
// the running copy's InstanceServer and waits for its "ok". Driven by the
// socket's signals; the running copy may still be starting, so a missing
// socket is tried again until the patience runs out.
class InstanceHandOff : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Delivered, // the running copy has the addresses
        NoAnswer,  // no copy listens, or it did not answer in time
    };

    // `patience_ms`: how long a missing socket is tried again. `answer_ms`:
    // how long a copy that took the connection has to answer (it may be
    // building its window, which it does before it reads).
    InstanceHandOff(const QString &path, const QStringList &addresses, int patience_ms = 3000,
                    int answer_ms = 20000, QObject *parent = nullptr);

    void start();
    bool finished() const { return finished_; }
    Outcome outcome() const { return outcome_; }

Q_SIGNALS:
    void done(orvex::InstanceHandOff::Outcome outcome);

private:
    void try_connect();
    void on_connected();
    void on_ready_read();
    void on_error();
    void finish(Outcome outcome);

    QString path_;
    QByteArray message_;
    int patience_ms_;
    int answer_ms_;
    QElapsedTimer clock_;
    QLocalSocket *socket_ = nullptr;
    QTimer *retry_ = nullptr;
    QTimer *deadline_ = nullptr;
    QByteArray reply_;
    bool finished_ = false;
    Outcome outcome_ = Outcome::NoAnswer;
};

} // namespace orvex
