#include "diagnostics/EngineTestDelegate.h"
#include "diagnostics/WindowChecks.h"

#include "app/AppDelegate.h"
#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "model/SearchModel.h"
#include "platform/widgets/EngineHost.h"
#include "views/engines/EnginesWindow.h"
#include "views/window/MainWindow.h"

#include <QPixmap>

#include <cmath>

namespace {

constexpr int kHomeHeight = 760;
using WindowChecks::kAway;

} // namespace

PhotoEngine::Shown EngineTestDelegate::drawnState(const QString &word, qint64 total)
{
    using Phase = EnginePhase;
    // Shares of the whole engine, multiplied first and divided with the remainder dropped.
    const auto share = [total](qint64 percent) { return total * percent / 100; };
    if (word == u"downloading")
        return {Phase::downloading, share(38), 6'400'000, 0, std::nullopt, false, 0, 0};
    if (word == u"retrying")
        return {Phase::retrying, share(52), 0, 8, std::nullopt, false, 0, 0};
    if (word == u"checking")
        return {Phase::checking, total, 0, 0, std::nullopt, false, 0, 0};
    if (word == u"paused")
        return {Phase::paused, share(61), 0, 0, std::nullopt, false, 0, 0};
    if (word == u"failed")
        return {Phase::failed, share(20), 0, 0, EngineProblem::network(), false, 0, 0};
    if (word == u"space")
        return {Phase::failed, 0, 0, 0, EngineProblem::space(total * 11 / 10, 96'000'000), false, 0, 0};
    if (word == u"ready")
        return {Phase::ready, total, 0, 0, std::nullopt, true, 0, 0};
    if (word == u"preparing")
        return {Phase::ready, total, 0, 0, std::nullopt, true, 120, 3400};
    if (word == u"cantstart")
        return {Phase::ready, total, 0, 0, EngineProblem::cantStart(), false, 0, 0};
    return {};
}

Brand::Scheme EngineTestDelegate::scheme(const QString &mode, const QStringList &args)
{
    const bool light = (mode == u"--draw-engines" && args.size() >= 3 && args.at(2) == u"light")
                    || (mode == u"--draw-home" && args.contains(QStringLiteral("light")));
    return light ? Brand::Scheme::light : Brand::Scheme::dark;
}

std::optional<double> EngineTestDelegate::homeWidth(const QString &text)
{
    bool number = false;
    const double width = text.toDouble(&number);
    if (!number || text.trimmed() != text)
        return kHomeWidth;
    if (!std::isfinite(width) || width <= 0 || width > kWidestHome)
        return std::nullopt;
    return width;
}

QCoro::Task<> EngineTestDelegate::drawEngines()
{
    if (args().size() < 2)
        usage(QString::fromLatin1(kDrawEnginesUsage));
    PhotoEngine &engine = PhotoEngine::shared();
    engine.show(drawnState(args().at(1), engine.total()));

    auto *view = new EnginesView(engine);
    view->setLayoutDirection(EngineText::arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // The frame wears the look main chose from the arguments, light or dark.
    auto *frame = new EnginesFrame;
    frame->resize(EnginesView::kWidth, 400);
    frame->setView(view);
    // The frame is as tall as the view asks; its fitting size is what is drawn.
    frame->adjustSize();
    frame->move(kAway);
    frame->show();
    frame->lower();
    m_window = frame;
    co_await later(1);
    save(m_window, args().at(0));
}

QCoro::Task<> EngineTestDelegate::drawHome()
{
    if (args().size() < 2)
        usage(QString::fromLatin1(kDrawHomeUsage));
    const std::optional<double> width = homeWidth(args().at(1));
    if (!width)
        usage(QString::fromLatin1(kDrawHomeUsage) + QStringLiteral(" (the width: a number above 0, at most %1)").arg(kWidestHome));
    PhotoEngine::shared().prepare();
    EngineHost::shared();
    AppDelegate &app = AppDelegate::shared();
    app.showMainAway(kAway, QSize(int(*width), kHomeHeight));
    // The window wears the look main chose from the arguments, light or dark.
    m_window = app.mainWindow();

    const bool hint = flag(QStringLiteral("hint"));
    SearchModel &model = app.model();
    if (hint) {
        // Quietly, the mode change only keeps the new mode: the search below is the one shown.
        model.setModeQuietly(QStringLiteral("local"));
        const QString words = QStringLiteral("a man on the beach");
        model.setText(words);
        model.searchWords(words);
    } else {
        model.showHome();
    }
    co_await later(hint ? 4 : 10);
    save(m_window, args().at(0));
}

void EngineTestDelegate::save(QWidget *window, const QString &file)
{
    if (!window)
        end(kFailed);
    const QPixmap picture = window->grab();
    if (picture.isNull())
        end(kFailed);
    // A file that can't be written is not reported: the line tells what was drawn.
    picture.save(file, "PNG");
    print(QStringLiteral("drew %1 %2x%3").arg(file).arg(window->width()).arg(window->height()));
}
