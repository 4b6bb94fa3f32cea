/*
 * Keeps a single sign-in window and brings it up on request. showWindow() refreshes the sign-in
 * state, creates the window if needed and shows it, while closing stores its frame and hides it,
 * so the same view is there next time.
 */
#include "views/signin/SignInWindow.h"

#include "runtime/SignIn.h"
#include "views/look/Brand.h"
#include "views/look/WindowFrames.h"
#include "views/signin/SignInView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
// Returns a reference to the pointer, so that showWindow() can assign the window through the same
// function that reads it.
SignInWindow *&kept()
{
    static SignInWindow *window = nullptr;
    return window;
}
} // namespace

SignInWindow::SignInWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMaximizeButtonHint)
    , m_view(new SignInView(this))
{
    setWindowTitle(QStringLiteral("Sign In"));
    Brand::dress(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(kWidth, kHeight);
    WindowFrames::restore(this, QString::fromLatin1(kFrameName));
    WindowFrames::saveOnQuit(this, QString::fromLatin1(kFrameName));
}

void SignInWindow::showWindow()
{
    SignIn::shared().refresh();
    if (!kept())
        kept() = new SignInWindow;
    SignInWindow *shown = kept();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

SignInWindow *SignInWindow::current()
{
    return kept();
}

void SignInWindow::closeEvent(QCloseEvent *event)
{
    WindowFrames::save(this, QString::fromLatin1(kFrameName));
    QWidget::closeEvent(event);
}

void SignInWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape counts only without modifiers; with Shift held, for example, the event goes on to
    // QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
