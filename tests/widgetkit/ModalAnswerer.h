#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace orvex::test {

// Answers the message boxes a test provokes: each box that opens is recorded
// (title, text) and answered with the next button of the script.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    explicit ModalAnswerer(QList<QMessageBox::StandardButton> answers, QObject *parent = nullptr);

    const QList<Seen> &seen() const { return seen_; }
    int remaining() const { return int(answers_.size()); }

private:
    void poll();

    QList<QMessageBox::StandardButton> answers_;
    QList<Seen> seen_;
    QTimer timer_;
};

} // namespace orvex::test
