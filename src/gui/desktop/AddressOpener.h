#pragma once

#include <QString>

class QWidget;

namespace orvex {

class YouTubeDownloaderApp;

// Brings the window forward with an address handed to it from outside (a
// later start of the program, the clipboard bar): the address goes into the
// Download tab's field and its formats are listed, as if the user had pasted
// it and pressed Get Formats. Nothing is downloaded by itself.
class AddressOpener
{
public:
    // `address` may be empty: the window only comes forward.
    static void open(YouTubeDownloaderApp &app, const QString &address);
    // Shows the window again when it is hidden or minimised, and raises it.
    static void bring_forward(QWidget &window);
};

} // namespace orvex
