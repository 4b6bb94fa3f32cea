#pragma once

#include <QUrl>

#include <functional>

// How the views open the built-in browser, which belongs to the application above them: the
// application connects its browser when it starts; until then nothing opens.
class BrowserLink final
{
public:
    BrowserLink() = delete;

    using Opener = std::function<void(const QUrl &url, bool newWindow)>;

    static void setOpener(Opener opener);
    // The page in a new tab of the front browser window, or in a new window when none is open
    // or one is asked for; an empty address opens the browser's home page.
    static void open(const QUrl &url, bool newWindow = false);
};
