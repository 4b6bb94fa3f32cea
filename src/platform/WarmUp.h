#pragma once

#include <QFont>
#include <QList>

#include <thread>

// What the first window needs and that is only made on first use: the system's font settings
// (fontconfig reads its configuration and the cache of every face on the machine), Qt's font
// database built from them, and the image-format plugins (the first picture read, even the menu
// bar's own small arrow, opens them all). Each is made on a thread of its own while the
// application object and the window are being made, so the window waits only for what isn't
// ready by the time it asks. fontconfig and Qt guard all three with locks of their own, and
// Qt hands each loaded plugin over to the main thread.
class WarmUp final
{
public:
    // Starts reading the font settings; call first thing, before the application object.
    WarmUp();
    // Waits for everything started, so nothing is left running when the application object goes.
    ~WarmUp();

    WarmUp(const WarmUp &) = delete;
    WarmUp &operator=(const WarmUp &) = delete;

    // Starts filling Qt's font database, finding the given faces, and loading the picture
    // plugins; call once, with the application object made.
    void startWindowParts(const QList<QFont> &faces);
    // Waits for everything started.
    void settle();

private:
    std::thread m_fontSettings;
    std::thread m_fonts;
    std::thread m_pictures;
};
