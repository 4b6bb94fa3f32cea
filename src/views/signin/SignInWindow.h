#pragma once

#include <QWidget>

class SignInView;

// The "Sign In" window: made once on first show, kept for the life of the process; closing
// it, or Escape as in the other windows, only hides it.
class SignInWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInWindow)
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 620;
    static constexpr const char *kFrameName = "MirvoImagesSignIn";

    // Reads the sign-in state again, then opens the window or brings it forward.
    static void showWindow();
    // The kept window, or none before the first show.
    [[nodiscard]] static SignInWindow *current();

    [[nodiscard]] SignInView *view() const { return m_view; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SignInWindow();

    SignInView *m_view;
};
