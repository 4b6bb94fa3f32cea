#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class SearchModel;
class Spinner;

// The one-line message strip under the filter row: what the model is preparing or scanning,
// with a spinner, else its last notice with the Undo button (while the notice is the kept
// undo's label) and a button that dismisses it. It hides itself while there is no line.
class NoticeBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeBar)
public:
    // The line shown and whether it comes from work still running.
    struct Line {
        QString text;
        bool busy = false;
    };

    explicit NoticeBar(SearchModel &model, QWidget *parent = nullptr);

    // preparing, else scanning (both busy), else notice; none when all three are empty.
    [[nodiscard]] static std::optional<Line> lineOf(const SearchModel &model);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] Spinner *spinner() const { return m_spinner; }
    [[nodiscard]] QPushButton *undoButton() const { return m_undo; }
    [[nodiscard]] QToolButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void fitText();

    SearchModel &m_model;
    QString m_text;
    Spinner *m_spinner;
    QLabel *m_label;
    QPushButton *m_undo;
    QToolButton *m_dismiss;
};
