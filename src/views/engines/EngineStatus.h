#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class PhotoEngine;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct EngineProblem;

// The texts of the engine views: wrapped plain labels in the application's face and a colour.
class EngineLabels final
{
public:
    EngineLabels() = delete;

    // A style sheet colour: `colour` at `opacity`.
    [[nodiscard]] static QString rgba(const QColor &colour, double opacity);
    // A wrapping plain-text label named `name`, `pixels` high, in `colour` (a style sheet colour).
    [[nodiscard]] static QLabel *text(const QString &content, int pixels, QFont::Weight weight, const QString &colour,
                                      const char *name, QWidget *parent);
    // The same with digits of equal width, for lines of numbers that change as they are read.
    [[nodiscard]] static QLabel *figures(const QString &content, int pixels, QFont::Weight weight, const QString &colour,
                                         const char *name, QWidget *parent);
};

// The thin progress bar of the engine views: a track over the whole width and the filled part,
// in the accent colour while lit. For accessibility it is one element valued with a percentage.
class EngineBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineBar)
public:
    static constexpr int kHeight = 6;

    explicit EngineBar(QWidget *parent = nullptr);

    void set(double value, bool lit);
    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] bool lit() const { return m_lit; }

    // The percentage reported: 0 for a value of 0 or less, else the value (1 at most) × 100
    // rounded, halves away from zero.
    [[nodiscard]] static int percent(double value);
    // The filled part's width in a bar `width` wide: never below the bar's height.
    [[nodiscard]] static double filledWidth(double width, double value);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
    bool m_lit = false;
};

// The last block of the engine card: what the engine is doing in each phase, and the buttons
// that move it on (download, pause, continue, cancel, try again, remove). It is rebuilt on
// every change the engine publishes and changes nothing by itself: each button calls one of the
// engine's operations, and "Remove" only asks the window for a confirmation.
class EngineStatus final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineStatus)
public:
    // The height of the blank block shown while the engine starts or is being removed.
    static constexpr int kBlankHeight = 34;

    explicit EngineStatus(PhotoEngine &engine, QWidget *parent = nullptr);

    // The text under the bar while a download runs, checks or waits to retry.
    [[nodiscard]] static QString progressLine(const PhotoEngine &engine, qint64 total);
    // The message for a failed download's problem, or for an engine that couldn't start.
    [[nodiscard]] static QString problemText(const std::optional<EngineProblem> &problem);

    // The button that answers Return in the window; null when the phase has none.
    [[nodiscard]] QPushButton *primaryButton() const { return m_primary; }

signals:
    // "Remove" was clicked: the window asks for a confirmation.
    void removeAsked();

private:
    void rebuild();
    void progress(QVBoxLayout *column, qint64 total);
    void paused(QVBoxLayout *column, qint64 total);
    void failed(QVBoxLayout *column, qint64 total);
    void ready(QVBoxLayout *column);
    QPushButton *primary(const QString &title, const QString &symbol, const char *name);
    QPushButton *secondary(const QString &title, const QString &symbol, const char *name);

    PhotoEngine &m_engine;
    QWidget *m_content = nullptr;
    QPushButton *m_primary = nullptr;
};
