#include "download/DownloadTab.h"

#include "i18n/LanguageManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// A label that reports clicks.
class ClickableLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> on_click;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && on_click)
            on_click();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace

QString DownloadTab::language_button_text(const QString &current_language)
{
    return current_language == QLatin1String("ar") ? QStringLiteral("🇺🇸 English") : QStringLiteral("🇸🇦 العربية");
}

DownloadTab::DownloadTab(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);

    status_label = new QLabel(orvex::tr("status_ready"), this);
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_label->setStyleSheet(
        QStringLiteral("QLabel { font: bold 11pt 'Arial'; background: #ecf0f1; padding: 2px; }"));
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lang().register_widget(status_label, QStringLiteral("status_ready"));
    outer->addWidget(status_label);

    auto *progress_row = new QHBoxLayout();
    progress_bar = new QProgressBar(this);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(false);
    progress_label = new QLabel(QStringLiteral("0%"), this);
    progress_label->setObjectName(QStringLiteral("progress_label"));
    progress_label->setStyleSheet(QStringLiteral("QLabel { font: bold 11pt 'Arial'; color: #e74c3c; }"));
    progress_row->addWidget(progress_bar, 1);
    progress_row->addWidget(progress_label);
    outer->addLayout(progress_row);

    auto *button_row = new QHBoxLayout();
    button_row->addStretch(1);
    lang_btn = new QPushButton(language_button_text(lang().current_language()), this);
    lang_btn->setObjectName(QStringLiteral("lang_btn"));
    lang_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background: #9b59b6; color: white; font: bold 10pt 'Arial'; padding: 2px 8px; }"));
    lang_btn->setAccessibleName(QStringLiteral("Language"));
    connect(lang_btn, &QPushButton::clicked, this, &DownloadTab::language_toggle_requested);
    button_row->addWidget(lang_btn);
    button_row->addStretch(1);
    outer->addLayout(button_row);

    outer->addStretch(1);

    auto *tool_line = new ClickableLabel(orvex::tr("checking_ffmpeg"), this);
    tool_line->setObjectName(QStringLiteral("ffmpeg_status_label"));
    tool_line->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; color: grey; }"));
    tool_line->setCursor(Qt::PointingHandCursor);
    tool_line->on_click = [this] { Q_EMIT tools_tab_requested(); };
    lang().register_widget(tool_line, QStringLiteral("checking_ffmpeg"));
    ffmpeg_status_label = tool_line;
    outer->addWidget(ffmpeg_status_label);
}

} // namespace orvex
