/*
 * Two desktop switches, both off until a set is put in force.
 */
#pragma once

namespace orvex {

struct DesktopOptions
{
    bool keep_in_tray = false;
    bool watch_clipboard = false;
    static DesktopOptions in_force();
    static void put_in_force(const DesktopOptions &options);
};

} // namespace orvex
