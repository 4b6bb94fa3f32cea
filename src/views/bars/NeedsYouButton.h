#pragma once

#include "views/bars/MenuChip.h"

#include <QList>
#include <QString>

class SearchModel;

// The orange menu of the filter row that gathers the engines of the search on screen that
// wait for the user: a robot check to answer, an engine paused or ended because its check went
// unanswered, or a site that wants a sign-in. Each item leads to the engine's page in the
// engine pages window, or to the sign-in window. It draws nothing while no engine waits, and
// follows the engines' states as they move on.
class NeedsYouButton final : public MenuChip
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NeedsYouButton)
public:
    static const QString kHelp;

    // One waiting engine, and why it waits.
    struct Waiting {
        enum class Why { robot, paused, signIn };
        QString key;
        QString name;
        Why why = Why::robot;
        bool operator==(const Waiting &) const = default;
    };

    explicit NeedsYouButton(SearchModel &model, QWidget *parent = nullptr);

    // The engines of the search that wait, in the search's engine order.
    [[nodiscard]] static QList<Waiting> waiting(const SearchModel &model);
    // "1 site need you", "<n> sites need you".
    [[nodiscard]] static QString label(qsizetype count);
    [[nodiscard]] static QString itemText(const Waiting &waiting);

private:
    void follow();

    SearchModel &m_model;
};
