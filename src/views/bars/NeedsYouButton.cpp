/*
 * Turns the model's engine states into a menu of the engines that wait, and hides itself when
 * there are none. waiting() picks the engines and their reasons, follow() builds one item for each
 * and sets the count on the chip, and choosing an item leads to the engine's page or the sign-in
 * window. follow() runs once at construction and then on each connected signal, and it rebuilds
 * the whole menu instead of patching it.
 */
#include "views/bars/NeedsYouButton.h"

#include "model/SearchModel.h"
#include "runtime/EngineState.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/PlainText.h"
#include "views/signin/EnginePages.h"
#include "views/signin/SignInWindow.h"

#include <QMenu>

const QString NeedsYouButton::kHelp = QStringLiteral("Sites that wait for you: a robot check to answer, or a sign-in");

namespace {
void showPage(const SearchModel &model, const QString &key)
{
    EnginePages &pages = EnginePages::shared();
    // The closure asks the model anew at each call, so it gives current states. It holds the
    // model's address, so the model must outlive its use.
    pages.setStates([m = &model] { return m->states(); });
    pages.show(key);
}
} // namespace

NeedsYouButton::NeedsYouButton(SearchModel &model, QWidget *parent)
    : MenuChip(parent)
    , m_model(model)
{
    chip()->setSymbol(QStringLiteral("exclamationmark-circle"));
    chip()->setInk(Brand::Look::orange());
    chip()->setToolTip(kHelp);

    for (auto signal : {&SearchModel::statesChanged, &SearchModel::orderChanged, &SearchModel::startedChanged})
        connect(&m_model, signal, this, &NeedsYouButton::follow);
    follow();
}

QList<NeedsYouButton::Waiting> NeedsYouButton::waiting(const SearchModel &model)
{
    QList<Waiting> out;
    for (const SearchModel::EngineEntry &entry : model.engineSummary()) {
        const EngineState &state = entry.state;
        std::optional<Waiting::Why> why;
        switch (state.state()) {
        case EngineState::Case::robot:
            why = Waiting::Why::robot;
            break;
        case EngineState::Case::paused:
            why = Waiting::Why::paused;
            break;
        case EngineState::Case::finished:
            // An engine that finished needs the user only for two kinds of error: one ended by a
            // robot check is listed as paused, one that wants a sign-in as such. A finish without
            // an error, or with another one, adds nothing.
            if (state.error() && state.error()->kind() == EngineError::Kind::robot)
                why = Waiting::Why::paused;
            else if (state.error() && state.error()->kind() == EngineError::Kind::signIn)
                why = Waiting::Why::signIn;
            break;
        case EngineState::Case::waiting:
        case EngineState::Case::searching:
            break;
        }
        if (why)
            out << Waiting{entry.key, entry.name, *why};
    }
    return out;
}

QString NeedsYouButton::label(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 site needs you") : QStringLiteral("%1 sites need you").arg(count);
}

QString NeedsYouButton::itemText(const Waiting &waiting)
{
    switch (waiting.why) {
    case Waiting::Why::robot:
        return waiting.name + QStringLiteral(": robot check - answer it…");
    case Waiting::Why::paused:
        return waiting.name + QStringLiteral(": paused (unanswered robot check)…");
    case Waiting::Why::signIn:
        return waiting.name + QStringLiteral(": sign in…");
    }
    return waiting.name;
}

void NeedsYouButton::follow()
{
    const QList<Waiting> list = waiting(m_model);
    clearItems();
    for (const Waiting &each : list) {
        QAction *item = menu()->addAction(PlainText::menuItem(itemText(each)));
        item->setData(each.key);
        // The key is captured by value, because the list is gone by the time an item is chosen.
        if (each.why == Waiting::Why::signIn)
            connect(item, &QAction::triggered, this, [] { SignInWindow::showWindow(); });
        else
            connect(item, &QAction::triggered, this, [this, key = each.key] { showPage(m_model, key); });
    }
    chip()->setText(label(list.size()));
    setVisible(!list.isEmpty());
}
