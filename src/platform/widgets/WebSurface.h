#pragma once

class QWidget;

// A window that will hold web views gets the surface they need from the start. A web view
// draws through the GPU, and the first one put into a window whose native surface was made
// for plain painting makes Qt destroy that surface and make a new one: a shown window blanks
// for a moment, and one shown off screen (Qt::WA_DontShowOnScreen) is mapped on the desktop,
// as the new surface is shown for a widget that counts as visible.
class WebSurface
{
public:
    // Whether windows here are composed on a desktop, where the surface matters; the
    // off-screen platform draws them into memory and has no OpenGL widgets.
    [[nodiscard]] static bool applies();
    // Gives `window` (a top-level whose native window is not made yet) a hidden child that
    // draws the same way, so its surface is made for web views when it is first created;
    // nothing where windows aren't composed on a desktop.
    static void prepare(QWidget &window);
    // Whether the window's native surface is made for web views.
    [[nodiscard]] static bool ready(const QWidget &window);
};
