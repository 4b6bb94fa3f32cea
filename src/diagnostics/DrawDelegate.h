#pragma once

#include "diagnostics/DiagnosticDelegate.h"

#include <QPointer>
#include <QWidget>

// "--draw foundby|signin <out.png> [light|dark]": draws the sign-in view or the engine
// chooser's list in an off-screen window, without a user, and writes the picture. It runs no
// search (the list shows the search model as it is at launch), echoes no log lines and prints
// nothing once the picture is made.
class DrawDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    explicit DrawDelegate(QStringList args);

    void applicationDidFinishLaunching() override;

    static constexpr const char *kUsage = "--draw foundby|signin out.png [light|dark]";
    // The sign-in view is drawn in a square of this side.
    static constexpr int kSignInSide = 560;
    // The window the view is put in first; it then takes the view's own size.
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 600;
    // How long the views get to settle (icons, fonts, the sign-in state) before the drawing.
    static constexpr int kDrawAfterMs = 4000;

    // Whether the first argument asks for the sign-in view; every other word is the list.
    [[nodiscard]] static bool signIn(const QString &which);
    // Only "dark" asks for the dark look.
    [[nodiscard]] static bool dark(const QString &look);

    // The window with the drawn view in it, at the view's own size, not shown yet.
    [[nodiscard]] static QWidget *window(bool signIn, bool dark);

private:
    void draw();

    QPointer<QWidget> m_window;
};
