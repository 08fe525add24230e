#pragma once

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace orvex {

class DownloadListModel;
class DownloadQueue;
class YouTubeDownloaderApp;

// The Downloads tab: the downloads list as a table, the actions on its
// selected rows (as buttons and as the table's context menu), the actions on
// the whole list, and how many downloads run at the same time.
class DownloadsTab : public QWidget
{
    Q_OBJECT

public:
    DownloadsTab(YouTubeDownloaderApp &app, DownloadQueue &queue, QWidget *parent = nullptr);

    // The ids of the selected rows, in list order.
    QList<quint64> selected_ids() const;

    void pause_selected();
    void resume_selected();
    void cancel_selected();
    void retry_selected();
    void remove_selected();
    void open_selected_folders();
    // Plays the first completed row of the selection.
    void play_selected();
    void pause_all();
    void resume_all();
    // Plays the finished file of a row; does nothing for a row not completed.
    void play_row(int row);

    // Headings, actions and the list's texts in the language now in use.
    void update_texts();
    // Enables each action for the selection and the list as they are now.
    void update_actions();

    // The table's context menu, open now (for a look from tests).
    QMenu *open_menu() const { return open_menu_; }

    DownloadListModel *downloads_model = nullptr;
    QTableView *downloads_view = nullptr;
    QPushButton *downloads_pause_button = nullptr;
    QPushButton *downloads_resume_button = nullptr;
    QPushButton *downloads_cancel_button = nullptr;
    QPushButton *downloads_retry_button = nullptr;
    QPushButton *downloads_play_button = nullptr;
    QPushButton *downloads_open_folder_button = nullptr;
    QPushButton *downloads_remove_button = nullptr;
    QPushButton *downloads_pause_all_button = nullptr;
    QPushButton *downloads_resume_all_button = nullptr;
    QLabel *downloads_limit_label = nullptr;
    QSpinBox *downloads_limit_spin = nullptr;

    QAction *pause_action = nullptr;
    QAction *resume_action = nullptr;
    QAction *cancel_action = nullptr;
    QAction *retry_action = nullptr;
    QAction *play_action = nullptr;
    QAction *open_folder_action = nullptr;
    QAction *remove_action = nullptr;
    QAction *pause_all_action = nullptr;
    QAction *resume_all_action = nullptr;

Q_SIGNALS:
    // A folder opener has answered (opened, or said why not).
    void folder_open_handled();

private:
    QAction *make_action(const char *name, const char *key, void (DownloadsTab::*slot)());
    void size_columns();
    void show_context_menu(const QPoint &position);
    void on_double_click(const QModelIndex &index);
    void on_limit_changed(int limit);
    // Runs `action` on each selected row's id.
    template <typename Action>
    void for_each_selected(Action action);

    YouTubeDownloaderApp &app_;
    DownloadQueue &queue_;
    QTimer *actions_timer_ = nullptr;
    QPointer<QMenu> open_menu_;
    struct ActionText
    {
        QAction *action;
        const char *key;
    };
    QList<ActionText> action_texts_;
};

} // namespace orvex
