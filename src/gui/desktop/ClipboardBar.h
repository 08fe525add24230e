#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace orvex {

// The bar above the tabs that offers an address copied elsewhere:
// "Download this address?", the address, Download and Dismiss. It takes no
// room while hidden; a newer address replaces the one it shows.
class ClipboardBar : public QFrame
{
    Q_OBJECT

public:
    explicit ClipboardBar(QWidget *parent = nullptr);

    void offer(const QString &address);
    QString address() const { return address_; }

    QLabel *question_label = nullptr;
    QLabel *address_label = nullptr;
    QPushButton *download_button = nullptr;
    QPushButton *dismiss_button = nullptr;

Q_SIGNALS:
    void download_requested(const QString &address);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show_address();

    QString address_;
};

} // namespace orvex
