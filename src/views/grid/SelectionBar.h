#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class Hit;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class SearchModel;

// The bar at the foot of the main window while results are picked: how many are picked,
// picking all, none or the extra copies, the operations that fit the picks (the files of this
// machine, the web pictures, all of them) and "Done". The row scrolls sideways when it is too
// wide; "Done" stays at the right end. Drawn again whenever the model changes.
class SelectionBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectionBar)
public:
    explicit SelectionBar(SearchModel &model, QWidget *parent = nullptr);

    // The head of the row: "Click results to pick them", "<n> picked", and the size of the
    // files when every pick is a file of this machine with a known size.
    [[nodiscard]] static QString summary(const QList<Hit *> &picked);
    // The texts of the row as it stands, the summary first.
    [[nodiscard]] QStringList texts() const;
    // A shown button of the row by its text; none when it isn't shown.
    [[nodiscard]] QPushButton *button(const QString &text) const;
    [[nodiscard]] QPushButton *done() const { return m_done; }
    // The sideways strip that holds the row.
    [[nodiscard]] QScrollArea *strip() const { return m_scroll; }

private:
    void follow();
    QPushButton *add(const QString &text, const QString &help, bool enabled, std::function<void()> action);

    SearchModel &m_model;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_items;
    QPushButton *m_done;
    bool m_following = false;
};
