#pragma once

#include <QLabel>

#include <functional>

namespace orvex {

// A label that reports left clicks (the download-folder lines, the tool line).
class ClickableLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> on_click;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace orvex
