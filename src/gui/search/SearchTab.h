#pragma once

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace orvex {

class SearchResultCard;
class SearchRun;
class ThumbnailQueue;
class YouTubeDownloaderApp;

// Main notebook tab 1: searches a video site by words, or lists any page,
// playlist or feed address, and shows what it finds as result cards. Also
// holds the progress bar, percent label, status line and cancel button that
// the downloads of a result use. A new search replaces the one running: its
// child is ended and only the newest search's cards are shown.
class SearchTab : public QWidget
{
    Q_OBJECT

public:
    explicit SearchTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);
    ~SearchTab() override;

    // The search button, and Enter in the entry.
    void start_search();
    void on_search_enter();
    // Starts the search of `query` with the two boxes' texts.
    void run_search(const QString &query, const QString &count, const QString &platform);
    void paste_to_search();
    // Builds one card at the end of the list and starts its thumbnail.
    SearchResultCard *render_search_card(const QVariantMap &entry);
    // Removes every card.
    void clear_results();

    void update_dir_label();
    // After a language switch: the status line returns to ready, the placeholder follows.
    void update_texts();

    // The cards of the latest search, in list order (cards still being built excluded).
    QList<SearchResultCard *> cards() const;
    bool search_running() const;
    // Cards of the latest search not built yet.
    int cards_waiting() const { return int(pending_.size()); }
    ThumbnailQueue *thumbnails() const { return thumbnails_; }
    SearchRun *search_run() const { return search_run_; }

    QLineEdit *search_entry = nullptr;
    QPushButton *search_paste_btn = nullptr;
    QLabel *search_count_label = nullptr;
    QComboBox *search_count_combo = nullptr;
    QLabel *search_platform_label = nullptr;
    QComboBox *search_platform_combo = nullptr;
    QPushButton *search_btn = nullptr;
    QProgressBar *search_progress_bar = nullptr;
    QLabel *search_progress_label = nullptr;
    QLabel *search_status_lbl = nullptr;
    QPushButton *search_cancel_btn = nullptr;
    QPushButton *search_change_folder_btn = nullptr;
    QLabel *search_path_lbl = nullptr;
    QScrollArea *search_results_canvas = nullptr;
    QWidget *search_results_frame = nullptr;

    // The placeholder texts of both languages.
    QString search_placeholder_ar;
    QString search_placeholder_en;

Q_SIGNALS:
    // A card was built (the search actions wire its fetch button).
    void card_added(orvex::SearchResultCard *card);
    // Every card of the latest search is built.
    void cards_shown();
    void cancel_requested();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void build_layout();
    void render_pending();
    void search_finished();
    void load_waiting_thumbnails();
    bool is_placeholder(const QString &text) const;

    YouTubeDownloaderApp &app_;
    SearchRun *search_run_ = nullptr;
    ThumbnailQueue *thumbnails_ = nullptr;
    QVBoxLayout *results_layout_ = nullptr;
    QQueue<QVariantMap> pending_;
    QList<QPointer<SearchResultCard>> waiting_thumbnails_;
    QTimer *render_timer_ = nullptr;
    QString platform_;
};

} // namespace orvex
