#pragma once

#include <QFrame>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVariantMap>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orvex {

class SearchOptionsPanel;

// One result of a search: the thumbnail on the right, and beside it the
// title, the duration and uploader, and the buttons row, which holds the
// fetch button until the result's qualities are listed and the options panel
// takes its place.
class SearchResultCard : public QFrame
{
    Q_OBJECT

public:
    SearchResultCard(const QVariantMap &entry, QWidget *parent = nullptr);

    // The address the card acts on.
    QString address() const { return address_; }
    // The result's whole title (the label may show it cut); empty when it has none.
    QString full_title() const;
    // The entry's thumbnail address; empty when it has none.
    QUrl thumbnail_url() const;

    // Shows the picture in the image box in place of the hourglass.
    void set_thumbnail(const QImage &image);
    bool has_thumbnail() const { return has_thumbnail_; }

    // Replaces the fetch button with the options panel (the card owns it).
    void show_panel(SearchOptionsPanel *panel);
    // No qualities to offer: an orange note in place of the fetch button.
    void show_no_formats();
    SearchOptionsPanel *panel() const { return panel_; }

    // The card's own download: a progress bar with its percent label, and a
    // status line under it, made when the card's first download starts (a
    // search shows up to 100 cards, most never downloaded). Each download of
    // the card starts them afresh at 0%.
    void start_download_progress();
    void set_download_progress(double percent, const QString &label);
    void set_download_status(const QString &text);

    QLabel *image_label = nullptr;
    QLabel *title_label = nullptr;
    QLabel *info_label = nullptr;
    QPushButton *fetch_button = nullptr;
    QProgressBar *progress_bar = nullptr;
    QLabel *progress_label = nullptr;
    QLabel *status_label = nullptr;


Q_SIGNALS:
    void fetch_requested();

private:
    static QPixmap hourglass(const QFont &font, qreal pixel_ratio);

    QVariantMap entry_;
    QString address_;
    bool has_thumbnail_ = false;
    SearchOptionsPanel *panel_ = nullptr;
    QVBoxLayout *details_layout_ = nullptr;
    QHBoxLayout *buttons_layout_ = nullptr;
};

} // namespace orvex
