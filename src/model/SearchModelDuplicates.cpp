#include "model/SearchModel.h"

#include "fetch/Thumbs.h"
#include "local/Duplicates.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalLibrary.h"
#include "runtime/Hit.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

// "Find Duplicates in These Results": the shown pictures are fingerprinted (from the local
// index for indexed files, otherwise from their thumbnails), the same-picture rule groups the
// copies, and the grid then shows one section per group. "Find Duplicates on This Mac" is a
// local search of its own.

const QString SearchModel::kNothingToCompareNotice = QStringLiteral("There are no pictures to compare.");

namespace {

using Item = Duplicates::Item;

// One result to compare, taken on the main thread; the analysis reads only these.
struct Want {
    QString thumb;
    QString page;
    qint64 pixels = 0;
    qint64 bytes = 0;
    QString name;
    Thumbs::Of of = Thumbs::Of::web;
    std::optional<Item> known;
    std::optional<QString> path;
};

// The file path of a result on this machine.
std::optional<QString> filePath(const Hit *hit)
{
    if (!hit || !hit->full.startsWith(u"file://") || hit->local().isEmpty())
        return std::nullopt;
    return hit->local().toLocalFile();
}

Want wantOf(const Hit *hit, const QHash<QString, Item> &known)
{
    Want want;
    if (!hit)
        return want;
    want.thumb = hit->thumb.isEmpty() ? hit->full : hit->thumb;
    want.page = hit->page;
    want.of = Thumbs::of(*hit);
    // Sizes come from engines' answers: a product too large for 64 bits saturates.
    want.pixels = hit->area();
    want.bytes = hit->bytes();
    want.name = hit->title;
    want.path = filePath(hit);
    if (want.path) {
        const auto found = known.constFind(*want.path);
        if (found != known.constEnd())
            want.known = *found;
    }
    return want;
}

QString progress(qsizetype done, qsizetype of)
{
    return QStringLiteral("Comparing the pictures… %1 of %2").arg(done).arg(of);
}

// What a picture without an index entry is compared by. Off the main thread.
Item itemOf(const QImage &bitmap, qint64 pixels, qint64 bytes, const QString &name)
{
    Item item;
    const LocalAnalyzer::Look look = LocalAnalyzer::look(bitmap, false);
    if (look.print)
        item.print = LocalAnalyzer::floats(*look.print);
    item.dhash = LocalAnalyzer::dhash(bitmap).value_or(0);
    item.fine = LocalAnalyzer::fineHash(bitmap);
    item.aspect = double(bitmap.width()) / double(std::max(1, bitmap.height()));
    // The result's own size, not the thumbnail's, so the biggest copy ranks first.
    item.pixels = pixels;
    item.bytes = bytes;
    item.mtime = 0;
    item.name = name;
    return item;
}

// The answers of one comparison's children in the order they come, and the wake-up of the
// loop that waits for them. Main thread only.
struct Answers {
    QList<std::pair<qsizetype, std::optional<Item>>> queue;
    std::optional<QPromise<void>> waiting;
    bool closed = false;

    void put(qsizetype at, std::optional<Item> item)
    {
        if (closed)
            return;
        queue.append({at, std::move(item)});
        if (waiting) {
            waiting->finish();
            waiting.reset();
        }
    }

    QFuture<void> next()
    {
        waiting.emplace();
        waiting->start();
        return waiting->future();
    }
};

QCoro::Task<> compareOne(std::shared_ptr<Answers> answers, qsizetype at, Want want)
{
    QThreadPool &pool = *QThreadPool::globalInstance();
    if (want.known && want.path) {
        // The stored fingerprint counts even when the file can't be read now.
        const QFuture<std::optional<QByteArray>> hashing =
            Pool::run(pool, [path = *want.path] { return LocalAnalyzer::fineHash(QUrl::fromLocalFile(path)); });
        Item item = *want.known;
        item.fine = co_await hashing;
        answers->put(at, std::move(item));
        co_return;
    }
    auto loading = Thumbs::shared().image(want.thumb, want.page, want.of);
    const QImage picture = co_await loading;
    if (picture.isNull()) {
        answers->put(at, std::nullopt);
        co_return;
    }
    const QFuture<Item> making = Pool::run(pool, [picture, pixels = want.pixels, bytes = want.bytes, name = want.name] {
        return itemOf(picture, pixels, bytes, name);
    });
    answers->put(at, co_await making);
}

} // namespace

void SearchModel::groupDuplicates()
{
    QList<QPointer<Hit>> candidates;
    for (Hit *hit : flat()) {
        if (hit->kind != HitKind::video)
            candidates << QPointer<Hit>(hit);
    }
    if (candidates.size() < 2) {
        setNotice(kNothingToCompareNotice);
        return;
    }
    if (m_scan)
        m_scan->cancel();
    setScanning(progress(0, candidates.size()));
    const CancelToken token;
    m_scan = token;
    compareTask(QPointer<SearchModel>(this), std::move(candidates), m_generation, token);
}

QCoro::Task<> SearchModel::compareTask(QPointer<SearchModel> self, QList<QPointer<Hit>> candidates, qint64 generation,
                                       CancelToken token)
{
    const qsizetype count = candidates.size();
    QStringList paths;
    for (const QPointer<Hit> &hit : std::as_const(candidates)) {
        if (const auto path = filePath(hit))
            paths << *path;
    }
    QHash<QString, Item> known;
    if (!paths.isEmpty()) {
        auto lookup = LocalLibrary::shared().fingerprints(paths);
        known = co_await lookup;
    }
    if (!self || token.isCancelled())
        co_return;

    QList<Want> wants;
    wants.reserve(count);
    for (const QPointer<Hit> &hit : std::as_const(candidates))
        wants << wantOf(hit, known);

    // At most kMaxComparing children at once; a new one starts whenever one answers.
    auto answers = std::make_shared<Answers>();
    QList<std::optional<Item>> items(count);
    qsizetype started = 0;
    qsizetype answered = 0;
    const auto startNext = [&] {
        const qsizetype at = started++;
        compareOne(answers, at, wants[at]);
    };
    while (started < std::min<qsizetype>(count, kMaxComparing))
        startNext();
    while (answered < count) {
        if (answers->queue.isEmpty()) {
            const QFuture<void> wake = answers->next();
            co_await wake;
            continue;
        }
        auto [at, item] = answers->queue.takeFirst();
        if (!self || token.isCancelled()) {
            answers->closed = true;
            co_return;
        }
        items[at] = std::move(item);
        ++answered;
        if (answered % 10 == 0)
            self->setScanning(progress(answered, count));
        if (started < count)
            startNext();
    }
    if (!self || token.isCancelled() || self->m_generation != generation)
        co_return;

    QList<Item> kept;
    QList<qsizetype> from;
    for (qsizetype i = 0; i < count; ++i) {
        if (items[i]) {
            kept << *items[i];
            from << i;
        }
    }
    const QFuture<QList<Duplicates::Group>> grouping =
        Pool::run(*QThreadPool::globalInstance(), [kept] { return Duplicates::groups(kept); });
    const QList<Duplicates::Group> groups = co_await grouping;
    // A search started while the groups were being made has moved on from these results.
    if (!self || token.isCancelled() || self->m_generation != generation)
        co_return;
    self->m_scan.reset();
    self->setScanning(std::nullopt);

    if (groups.isEmpty()) {
        const qsizetype unread = count - kept.size();
        QString notice = QStringLiteral("No duplicates among these %1 pictures").arg(count);
        notice += unread == 0 ? QStringLiteral(".") : QStringLiteral(" (%1 couldn't be read).").arg(unread);
        self->setNotice(notice);
        co_return;
    }
    for (Hit *hit : std::as_const(self->m_hits)) {
        hit->group = 0;
        hit->keep = false;
    }
    qint64 number = 0;
    qsizetype total = 0;
    for (const Duplicates::Group &group : groups) {
        ++number;
        total += group.size();
        for (qsizetype k = 0; k < group.size(); ++k) {
            if (Hit *hit = candidates[from[group[k]]]) {
                hit->group = number;
                hit->keep = k == 0;
            }
        }
    }
    self->setGrouped(true);
    self->setPicked({});
    self->rebuild();
    self->setNotice(QStringLiteral("%1 group%2 of the same picture (%3 pictures). The first in each is the biggest: "
                                   "Pick the Extra Copies picks the others.")
                        .arg(groups.size())
                        .arg(groups.size() == 1 ? QString() : QStringLiteral("s"))
                        .arg(total));
}

void SearchModel::findDuplicatesOnMac()
{
    if (m_mode != u"local")
        setModeQuietly(QStringLiteral("local"));
    setPhoto({});
    setText(QString());
    Query query;
    query.local = true;
    query.duplicates = true;
    query.more = true;
    begin(query, true);
}

void SearchModel::leaveGrouping()
{
    setGrouped(false);
    for (Hit *hit : std::as_const(m_hits)) {
        hit->group = 0;
        hit->keep = false;
    }
    setPicked({});
    rebuild();
}
