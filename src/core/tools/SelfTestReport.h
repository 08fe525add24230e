#pragma once

#include <QString>

#include <optional>

namespace orvex {

// The text of the self-test window, built from facts the program gathered.
class SelfTestReport
{
public:
    struct Facts
    {
        QString system_name;
        bool ytdlp_known = false;
        bool ffmpeg_known = false;
        bool icon_held = false;
        bool packaged = false;
        QString icon_ico_path; // icon.ico in the program folder, when it exists
        bool background_option = false;
        bool download_folder_exists = false;
        std::optional<int> download_folder_entries; // empty: the folder cannot be listed
        bool dark_theme = false;
        QString language; // "ar" or "en"
    };

    static QString text(const Facts &facts);
};

} // namespace orvex
