#include "model/SearchModel.h"

#include "clip/PhotoEngine.h"
#include "fetch/Actions.h"
#include "fetch/SizeProbe.h"
#include "platform/HeapTrim.h"
#include "runtime/Hit.h"
#include "runtime/Notices.h"
#include "runtime/Settings.h"
#include "runtime/WebSearch.h"
#include "saved/Bookmarks.h"

// The model's state, its settings and the observers that run when a setting changes. The
// search entries live in SearchModelStart.cpp, merging and the grid in SearchModelGrid.cpp.

namespace {

const QString kModeKey = QStringLiteral("mode");
const QString kFonts = QStringLiteral("fonts");
const QString kMoreKey = QStringLiteral("more");
const QString kTileScaleKey = QStringLiteral("tileScale");
const QString kSensitiveKey = QStringLiteral("sensitive");
const QString kKindKey = QStringLiteral("kind");
const QString kEnginesOffKey = QStringLiteral("enginesOff");

QString storedText(const QString &key, const QString &absent)
{
    const QVariant value = Settings::value(key);
    return value.isValid() && !value.isNull() ? value.toString() : absent;
}

} // namespace

SearchModel &SearchModel::shared()
{
    static auto *model = new SearchModel;
    return *model;
}

SearchModel::SearchModel()
{
    m_text.clear();
    m_mode = storedText(kModeKey, QStringLiteral("photos"));
    m_quietMode = false;
    const QVariant more = Settings::value(kMoreKey);
    m_more = Settings::isBool(more) ? more.toBool() : true;
    const QVariant scale = Settings::value(kTileScaleKey);
    m_tileScale = Settings::isNumber(scale) ? scale.toDouble() : 1.0;
    const QVariant sensitive = Settings::value(kSensitiveKey);
    m_sensitiveMode = sensitive.typeId() == QMetaType::QString && sensitive.toString() == u"blur" ? QStringLiteral("blur")
                                                                                                 : QStringLiteral("hide");
    m_kind = storedText(kKindKey, QString());
    const QVariant off = Settings::value(kEnginesOffKey);
    if (off.isValid()) {
        const QStringList keys = off.toStringList();
        m_off = QSet<QString>(keys.begin(), keys.end());
    }
    m_prober = [](QPointer<Hit> hit) { return SizeProbe::probe(std::move(hit)); };

    connect(&Notices::shared(), &Notices::noticeChanged, this, &SearchModel::noticeChanged);
    connect(&Notices::shared(), &Notices::preparingChanged, this, &SearchModel::preparingChanged);
    connect(&Bookmarks::shared(), &Bookmarks::notice, this, [this](const QString &text) { setNotice(text); });
    serveFileOps();

    WebSearch &web = WebSearch::shared();
    // A picker connected before the model was made stays: tests run made-up engines that way.
    if (!web.hasFlowPicker())
        web.setFlowPicker(&SearchModel::dispatch);
    QPointer<SearchModel> self(this);
    web.onFound = [self](const QString &key, const QList<RawHit> &hits) {
        if (self)
            self->add(key, hits);
    };
    web.onState = [self](const QString &key, const EngineState &state) {
        if (!self)
            return;
        self->m_states.insert(key, state);
        emit self->statesChanged();
    };
    web.onAllDone = [self] {
        if (!self)
            return;
        self->setBusy(false);
        self->rebuild();
        self->searchDone();
    };
}

SearchModel::~SearchModel() = default;

void SearchModel::setProber(Prober prober)
{
    m_prober = std::move(prober);
}

// ---- Settings and their observers.

void SearchModel::setMode(const QString &mode)
{
    const QString old = m_mode;
    m_mode = mode;
    if (old != mode)
        emit modeChanged();
    changeMode(old);
}

void SearchModel::setModeQuietly(const QString &mode)
{
    m_quietMode = true;
    setMode(mode);
    m_quietMode = false;
}

void SearchModel::changeMode(const QString &old)
{
    Settings::setValue(kModeKey, m_mode);
    if (m_mode == old)
        return;
    if (m_mode == kFonts)
        m_fontsFrom = old;
    if (m_quietMode)
        return;
    const bool toLocal = m_mode == u"local";
    if (toLocal && PhotoEngine::shared().installed())
        PhotoEngine::shared().warm();
    if (m_mode == kFonts)
        return;
    // The fonts page is passed through, not a mode of its own: leaving it is a switch from the
    // mode it was opened from, and coming back to that mode finds what was shown there.
    const QString from = old == kFonts ? m_fontsFrom : old;
    if (m_started && from == m_mode)
        return;
    if (m_started && !m_query.b64.isEmpty()) {
        // Among the web modes a picture's search stays as it is, finished or running.
        if (toLocal || from == u"local") {
            Query query = m_query;
            query.local = toLocal;
            begin(query, true);
        } else {
            showInMode();
        }
        return;
    }
    if (m_started && !m_query.text.isEmpty()) {
        // The search's own words run again, and the field shows them: an edit never sent
        // gives way, so what is searched is what the field says.
        const QString words = m_query.text;
        setText(words);
        searchWords(words);
        return;
    }
    if (toLocal)
        browseLocal();
    else if (from == u"local" || !m_started)
        showHome();
    else
        showInMode();
}

void SearchModel::showInMode()
{
    // What was shown stays (the home feed, the bookmarks, a picture's search), drawn for the new
    // mode: the home feed shows the half of the mode, videos in Videos and pictures elsewhere.
    // It is that mode's now, also for Back, and a video of the other half goes with its tile:
    // selected or picked, it would keep a bar on something unseen; playing, it would go on unseen.
    // Only what the change takes off the grid goes: a pick the user's filters hide stays theirs.
    const auto shownIds = [this] {
        QSet<int> ids;
        for (const Hit *hit : flat())
            ids.insert(hit->id());
        return ids;
    };
    const QSet<int> before = shownIds();
    m_visitMode = m_mode;
    rebuild();
    const QSet<int> after = shownIds();
    letGo([&before, &after](int id) { return before.contains(id) && !after.contains(id); });
}

QString SearchModel::modeOf(const Query &query, const QString &fallback)
{
    if (query.local)
        return QStringLiteral("local");
    if (query.videos)
        return QStringLiteral("videos");
    if (query.logos)
        return QStringLiteral("logos");
    if (!query.text.isEmpty() && query.b64.isEmpty())
        return QStringLiteral("photos");
    // A picture's search, the home feed and the bookmarks serve every web mode alike; the
    // bookmarks show in this computer's mode as well.
    if (fallback == u"local" && !query.bookmarks)
        return QStringLiteral("photos");
    return fallback;
}

void SearchModel::setMore(bool more)
{
    if (m_more != more) {
        m_more = more;
        emit moreChanged();
    }
    Settings::setValue(kMoreKey, more);
}

void SearchModel::setTileScale(double scale)
{
    if (m_tileScale != scale) {
        m_tileScale = scale;
        emit tileScaleChanged();
    }
    Settings::setValue(kTileScaleKey, scale);
}

void SearchModel::setSensitiveMode(const QString &mode)
{
    const bool changed = m_sensitiveMode != mode;
    m_sensitiveMode = mode;
    if (changed)
        emit sensitiveModeChanged();
    Settings::setValue(kSensitiveKey, mode);
    rebuild();
}

void SearchModel::setKind(const QString &kind)
{
    const QString old = m_kind;
    m_kind = kind;
    if (old != kind)
        emit kindChanged();
    changeKind(old);
}

void SearchModel::changeKind(const QString &old)
{
    Settings::setValue(kKindKey, m_kind);
    const bool rerun = (m_query.local && !m_query.duplicates && m_query.b64.isEmpty()) || m_query.home;
    if (m_kind != old && m_started && rerun) {
        Query query = m_query;
        query.kind = m_kind;
        begin(query, false);
        return;
    }
    rebuild();
}

void SearchModel::setOff(const QSet<QString> &off)
{
    const bool changed = m_off != off;
    m_off = off;
    if (changed)
        emit offChanged();
    Settings::setValue(kEnginesOffKey, QStringList(off.begin(), off.end()));
    enginesChanged();
}

void SearchModel::setSize(const QString &size)
{
    const QString previous = m_size;
    m_size = size;
    if (previous != size)
        emit sizeFilterChanged();
    sizeChanged(previous);
}

void SearchModel::setDuration(const QString &duration)
{
    if (m_duration != duration) {
        m_duration = duration;
        emit durationChanged();
    }
    rebuild();
}

void SearchModel::setFormat(const QString &format)
{
    if (m_format != format) {
        m_format = format;
        emit formatChanged();
    }
    rebuild();
}

// ---- Plain published fields.

namespace {

template <typename T>
bool replace(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void SearchModel::setText(const QString &text)
{
    if (replace(m_text, text))
        emit textChanged();
}

void SearchModel::setPhoto(const QImage &photo)
{
    m_photo = photo;
    emit photoChanged();
}

void SearchModel::setStarted(bool started)
{
    if (replace(m_started, started))
        emit startedChanged();
}

void SearchModel::setBusy(bool busy)
{
    if (!replace(m_busy, busy))
        return;
    emit busyChanged();
    // What a search decoded and compared on the way (this computer's pictures, the duplicates'
    // fingerprints) is freed by its end; the heap gives it back.
    if (!busy)
        HeapTrim::soon();
}

void SearchModel::setOrder(const QStringList &order)
{
    m_order = order;
    emit orderChanged();
}

void SearchModel::setSelected(std::optional<int> id)
{
    // Outside picking there is one pick at most, the one the plain click that selected a
    // result left: when the selection moves on another way, that pick doesn't stay behind,
    // framed and checked on a tile the selection has left.
    if (id && !picking() && !m_picked.isEmpty() && !m_picked.contains(*id))
        setPicked({});
    select(id);
}

void SearchModel::select(std::optional<int> id)
{
    if (replace(m_selected, id))
        emit selectedChanged();
}

void SearchModel::setViewing(Hit *hit)
{
    if (m_viewing == hit)
        return;
    disconnect(m_viewingGone);
    m_viewing = hit;
    m_viewingHeld = holder(hit);
    // A result the model doesn't hold can still go while it is shown: the viewing ends with it.
    if (hit && !m_viewingHeld)
        m_viewingGone = connect(hit, &QObject::destroyed, this, &SearchModel::viewingChanged);
    emit viewingChanged();
}

void SearchModel::setInlinePlaying(std::optional<int> id)
{
    // A local video whose file went would play black in its tile and say nothing.
    if (const Hit *hit = id ? byID(*id) : nullptr; hit && Actions::toldGone(*hit, QStringLiteral("Play")))
        return;
    if (replace(m_inline, id))
        emit inlineChanged();
}

const std::optional<QString> &SearchModel::notice() const
{
    return Notices::shared().notice();
}

void SearchModel::setNotice(std::optional<QString> notice)
{
    Notices::shared().setNotice(std::move(notice));
}

const std::optional<QString> &SearchModel::preparing() const
{
    return Notices::shared().preparing();
}

void SearchModel::setPreparing(std::optional<QString> line)
{
    Notices::shared().setPreparing(std::move(line));
}

void SearchModel::setPicked(const QSet<int> &picked)
{
    if (replace(m_picked, picked))
        emit pickedChanged();
}

void SearchModel::setSelecting(bool on)
{
    if (!replace(m_selecting, on))
        return;
    emit selectingChanged();
    // Leaving selection mode drops the picks; entering it, or staying out of it, keeps them.
    if (!on)
        setPicked({});
}

void SearchModel::setGrouped(bool on)
{
    if (replace(m_grouped, on))
        emit groupedChanged();
}

void SearchModel::setScanning(std::optional<QString> line)
{
    if (replace(m_scanning, std::move(line)))
        emit scanningChanged();
}

void SearchModel::setReelsOpen(bool open)
{
    if (replace(m_reelsOpen, open))
        emit reelsOpenChanged();
}

void SearchModel::setReelsAt(std::optional<int> id)
{
    if (!replace(m_reelsAt, id))
        return;
    // A new reel starts unzoomed and centred, already when the page hears of the move.
    const bool zoomed = m_reelsZoom != 1.0;
    m_reelsZoom = 1.0;
    // QSizeF() is the invalid (-1, -1), not zero.
    const bool panned = !m_reelsPan.isNull();
    m_reelsPan = QSizeF(0, 0);
    emit reelsAtChanged();
    if (zoomed)
        emit reelsZoomChanged();
    if (panned)
        emit reelsPanChanged();
}

void SearchModel::resetPicks()
{
    setPicked({});
    setSelecting(false);
    m_anchor.reset();
    if (m_scan) {
        m_scan->cancel();
        m_scan.reset();
    }
    setScanning(std::nullopt);
    if (m_grouped) {
        setGrouped(false);
        for (Hit *hit : std::as_const(m_hits)) {
            hit->group = 0;
            hit->keep = false;
        }
    }
    setReelsOpen(false);
    setReelsAt(std::nullopt);
}
