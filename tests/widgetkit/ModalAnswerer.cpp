#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace orvex::test {

ModalAnswerer::ModalAnswerer(QList<QMessageBox::StandardButton> answers, QObject *parent)
    : QObject(parent),
      answers_(std::move(answers))
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start();
}

void ModalAnswerer::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || answers_.isEmpty() || !box->isVisible())
        return;
    seen_.append({box->windowTitle(), box->text(), box->icon()});
    QAbstractButton *button = box->button(answers_.takeFirst());
    if (button)
        button->click();
    else
        box->reject();
}

} // namespace orvex::test
