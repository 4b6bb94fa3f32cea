#include "model/SharedModel.h"

#include "fetch/SizeProbe.h"
#include "runtime/EngineFlow.h"
#include "runtime/WebSearch.h"

#include <QTest>

namespace test {

void tidySharedModel()
{
    SearchModel &model = SearchModel::shared();
    WebSearch &web = WebSearch::shared();
    // Nothing may start while the choices go back: a search that a choice reruns ends at once.
    web.cancel();
    web.setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    model.setProber([](QPointer<Hit> hit) { return SizeProbe::probe(std::move(hit)); });
    model.setInlineSource({});
    // The only way to drop a kept undo is to run it: replace it with one that does nothing.
    model.offerUndo(QString(), [] {});
    model.undo();

    // A search that runs nothing, so that the choices below rerun nothing either. A model
    // that never searched stays so.
    if (model.started())
        model.showBookmarks();
    model.resetPicks();
    model.closeReels();
    model.setModeQuietly(QStringLiteral("photos"));
    model.setKind(QString());
    model.setMore(true);
    model.setTileScale(1.0);
    model.setSensitiveMode(QStringLiteral("hide"));
    model.setOff({});
    model.setSize(QString());
    model.setDuration(QString());
    model.setFormat(QString());
    model.setText(QString());
    model.setSelected(std::nullopt);
    model.setViewing(nullptr);
    model.setInlinePlaying(std::nullopt);
    model.setPreparing(std::nullopt);
    model.setNotice(std::nullopt);

    // Subject checks of an earlier search drain on their own; the next test starts after.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.looking(); }, 20000)) << "the subject checks never ended";
    web.setFlowPicker(&SearchModel::dispatch);
}

} // namespace test
