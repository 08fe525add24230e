#pragma once

namespace orvex {

// How the program lives on the desktop: whether closing the window keeps it
// running in the tray, and whether addresses copied to the clipboard are
// offered for download. Kept in config.json ("keep_in_tray",
// "watch_clipboard"), written only once the user saved them; one set is in
// force for the whole process, read at start and replaced when saved.
struct DesktopOptions
{
    bool keep_in_tray = false;
    bool watch_clipboard = false;

    // The options of the settings file (the defaults for what it lacks).
    static DesktopOptions load();
    // Writes them to the settings file and puts them in force.
    static void save(const DesktopOptions &options);

    // The set in force now (any thread).
    static DesktopOptions in_force();
    static void put_in_force(const DesktopOptions &options);

    bool operator==(const DesktopOptions &) const = default;
};

} // namespace orvex
