#pragma once

#include "runtime/EngineInfo.h"
#include "runtime/EngineState.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SearchModel;

// The engine chooser's list: one row per engine that fits the current search, with the
// site's icon, its name, how it is doing, its number of results and a check box that switches
// it on or off; "All" and "None" above, "Add Your Own Engine…" below. It keeps nothing: it
// follows the model's engines, states and counts live.
class FoundByList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FoundByList)
public:
    static constexpr int kWidth = 330;
    // The rows' height when the list doesn't know the room its pop-up has.
    static constexpr int kMaxRowsHeight = 420;
    static constexpr int kIconSize = 28;

    // What a state line is made of.
    struct Facts {
        QSet<QString> off;
        QHash<QString, EngineState> states;
        QHash<QString, qint64> counts;
        // Sites with a tracked sign-in that are signed in now.
        QSet<QString> signedIn;
    };

    // One engine's row, for what a person sees in it.
    struct Row {
        QString key;
        QWidget *widget = nullptr;
        QLabel *name = nullptr;
        QLabel *line = nullptr;
        QLabel *count = nullptr;
        QCheckBox *on = nullptr;
        QWidget *icon = nullptr;
    };

    explicit FoundByList(SearchModel &model, QWidget *parent = nullptr);

    // How the engine is doing in the current search, in a few words; empty for a built-in
    // engine that hasn't started.
    [[nodiscard]] static QString stateLine(const EngineInfo &engine, const Facts &facts);
    [[nodiscard]] QString stateLine(const EngineInfo &engine) const;
    // The facts as the model and the sign-in state hold them now.
    [[nodiscard]] Facts facts() const;
    // The address whose icon an engine's row shows.
    [[nodiscard]] static QString iconAddress(const EngineInfo &engine);

    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }
    [[nodiscard]] QPushButton *allButton() const { return m_all; }
    [[nodiscard]] QPushButton *noneButton() const { return m_none; }
    [[nodiscard]] QPushButton *addButton() const { return m_add; }
    [[nodiscard]] QScrollArea *rowsArea() const { return m_scroll; }

    // The most height the pop-up holding the list has on the screen: the rows take what the
    // heading, the divider and the button below leave of it. None: the rows' own cap.
    void setRoom(std::optional<int> height);
    // The rows' height at the list's width, all of them shown.
    [[nodiscard]] int rowsHeight() const;

signals:
    // "Add Your Own Engine…" was pressed; whoever shows the list closes it and asks.
    void addWanted();
    // The list took another height; whoever shows it fits its frame to it.
    void heightChanged();

private:
    void follow();
    void build(const QList<EngineInfo> &engines);
    void all();
    void none();
    [[nodiscard]] int chromeHeight() const;

    SearchModel &m_model;
    QPushButton *m_all;
    QPushButton *m_none;
    QPushButton *m_add;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_rowsLayout;
    QList<Row> m_rows;
    std::optional<int> m_room;
};
