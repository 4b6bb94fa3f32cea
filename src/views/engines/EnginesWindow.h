#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class EngineStatus;
class PhotoEngine;
class QLabel;


// The content of the engines window: the title, an introduction and the card of the photo
// search engine (name, size, "Installed" badge, description, status area). "Remove" in the
// status area opens a confirmation; only its "Remove" removes the engine.
class EnginesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginesView)
public:
    static constexpr int kWidth = 560;

    EnginesView(PhotoEngine &engine, bool confirmRemove = false, QWidget *parent = nullptr);

    [[nodiscard]] PhotoEngine &engine() const { return m_engine; }
    [[nodiscard]] EngineStatus *status() const { return m_status; }
    [[nodiscard]] bool confirmRemove() const { return m_confirmRemove; }
    // The open removal confirmation; null while none is shown.
    [[nodiscard]] QMessageBox *confirmation() const { return m_confirmation; }
    // Shows or drops the removal confirmation.
    void setConfirmRemove(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    PhotoEngine &m_engine;
    bool m_confirmRemove = false;
    QLabel *m_sizeLine;
    QLabel *m_badge;
    EngineStatus *m_status;
    QPointer<QMessageBox> m_confirmation;
};

// The top-level window around the view: closing it or pressing Escape only hides it, and
// Return presses the status area's primary button.
class EnginesFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginesFrame)
public:
    explicit EnginesFrame(QWidget *parent = nullptr);

    // The view inside, replaced by every EnginesWindow::show().
    [[nodiscard]] EnginesView *view() const;
    void setView(EnginesView *view);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The one engines window of the process: made on the first show(), then only hidden and shown.
class EnginesWindow final
{
public:
    static constexpr const char *kFrameName = "MirvoMediaEngines";

    static EnginesWindow &shared();

    // Runs the engine's launch check, makes the window on first use, refreshes its title and
    // language and gives it a fresh view (an open confirmation is dropped), then brings it to
    // the front.
    void show();
    // Null before the first show().
    [[nodiscard]] EnginesFrame *window() const { return m_window; }

private:
    EnginesWindow() = default;

    QPointer<EnginesFrame> m_window;
};
