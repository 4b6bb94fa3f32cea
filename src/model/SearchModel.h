#pragma once

#include "model/Clipboard.h"
#include "model/Sections.h"
#include "platform/Cancel.h"
#include "runtime/EngineFlow.h"
#include "runtime/EngineInfo.h"
#include "runtime/EngineState.h"
#include "runtime/Query.h"
#include "runtime/RawHit.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/Hit.h"

class QMimeData;

// The one model of the current search. Every search of every kind starts here, the engines
// report into it, and it cuts the merged results into the grid's sections. Views read its
// fields and redraw on the matching signal. Main thread only; one instance, `shared()`.
//
// Answers of asynchronous work started for a search (local searches, size probes, link
// fetches) carry the generation they started in and are dropped once it has moved on.
class LocalLibrary;
class SearchModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchModel)

public:
    // A saved search as the bookmarks menu runs it.
    struct Saved {
        QString text;
        QString mode;
    };

    // One row of the engine summary.
    struct EngineEntry {
        QString key;
        QString name;
        EngineState state = EngineState::waiting();
        qint64 count = 0;
    };

    static constexpr int kRebuildDelayMs = 350;
    static constexpr int kMaxProbing = 6;
    static constexpr int kMaxProbed = 500;
    static constexpr int kHomeLocalCap = 240;
    // Back and forward together keep at most this many searches.
    static constexpr int kMaxVisits = 30;
    // How long the reels pager eases a move from one reel to the next.
    static constexpr int kReelsMoveMs = 280;
    // Refused videos skipped in a row before the pager gives up and stays.
    static constexpr int kMaxReelsSkipped = 8;
    // Pictures fetched and analysed at once by a duplicate comparison.
    static constexpr int kMaxComparing = 6;

    static const QString kRefusedNotice;
    static const QString kUnreadablePictureNotice;
    static const QString kNothingToTakeNotice;
    static const QString kNothingDroppedNotice;
    static const QString kGettingLinkLine;
    static const QString kGettingFullLine;
    // The subject check: at most this many results a sweep, this many checks at once, and a
    // rebuild after every this many answers.
    static constexpr int kSightLimit = 800;
    static constexpr int kSightInFlight = 16;
    static constexpr int kSightRebuildEvery = 24;
    static const QString kReelSkippedNotice;
    static const QString kReelsRefusedNotice;
    static const QString kNothingToCompareNotice;

    static SearchModel &shared();
    // The real dispatch the web searches run through: the home feed's runners, or the
    // picture, video or word function of an engine, each asked the words that engine takes.
    static std::optional<EngineFlow> dispatch(const QString &key, const Query &query, bool withHome);
    ~SearchModel() override;

    // Whether typed words ask the web for explicit content.
    [[nodiscard]] static bool explicitWords(const QString &text);
    // A typed text that is one web address with a host.
    [[nodiscard]] static bool isWebLink(const QString &text);

    // ---- Entries: each builds one kind of request and hands it to begin().
    void begin(Query query, bool record);
    // The index changed under a local search that is showing: it is asked again, unrecorded.
    void indexChanged();
    // Rebuilds the shown local results whenever an indexing run of `library` changed the index.
    QMetaObject::Connection follow(LocalLibrary &library);
    void searchWords(const QString &words);
    void searchPhoto(const QByteArray &bytes);
    void searchLink(const QString &address);
    void showHome();
    void showBookmarks();
    void run(const Saved &saved);
    void browseLocal();
    void browseFolder(const QString &path, bool deep);
    void leaveLocal();
    // The current search once more, without a history entry (the reload command).
    void reload();

    // ---- Searches that fetch their picture first (SearchModelInput.cpp).
    // What the main window's drop hands over: the first item is read and taken once read.
    // False when nothing was dropped.
    bool drop(const QMimeData *data);
    // Searches by the result's full picture, in `mode` (switched to quietly, the visit
    // before the switch kept in the history) or in the current mode.
    void search(Hit *hit, const std::optional<QString> &mode = std::nullopt);
    // The result menu's "Search the Web with It": from this machine's pictures to the web.
    void searchWeb(Hit *hit);

    // ---- Merging (the engine runtime's found callback and the start's own sources).
    void add(const QString &source, const QList<RawHit> &batch);
    void searchDone();

    // ---- The grid.
    void rebuild();
    void rebuildSoon();
    [[nodiscard]] QList<Hit *> flat() const;
    void sizeChanged(const QString &previous);

    // ---- Engines.
    [[nodiscard]] QList<EngineInfo> engineList() const;
    [[nodiscard]] QString foundByLabel() const;
    [[nodiscard]] QList<EngineEntry> engineSummary() const;
    void enginesChanged();

    // ---- Picks.
    void resetPicks();

    // ---- What the result views call (SearchModelViews.cpp).
    // Selects a clicked result. With Shift and an anchor among the shown results, the range
    // from the anchor replaces the picks (is added to them with Control or in selection mode);
    // with Control or in selection mode the result's pick toggles; otherwise it becomes the
    // only pick. True unless it was that plain click.
    bool click(Hit *hit, Qt::KeyboardModifiers modifiers);
    // The same with the keyboard modifiers held now.
    bool click(Hit *hit);
    // Opens a result big, stopping the inline player. A video that the inline player was
    // playing goes on in the viewer from the second it had reached. A file of this machine
    // that is no longer there opens nothing, and the notice names it.
    void view(Hit *hit);
    // What the one inline player (a tile's or the current reel's) plays and the second it
    // has reached.
    struct InlinePlayback {
        int id = 0;
        double position = 0;
    };
    // Asked by view(); none while no video plays inline. The video views set it.
    using InlineSource = std::function<std::optional<InlinePlayback>()>;
    void setInlineSource(InlineSource source);
    // The second at which the video viewer starts (set by view()).
    [[nodiscard]] double viewingFrom() const { return m_viewingFrom; }
    // The shown result `by` places after (before, when negative) `hit`; none outside.
    [[nodiscard]] Hit *step(const Hit *hit, int by) const;
    // Selection mode is on, or more than one result is picked.
    [[nodiscard]] bool picking() const;
    // The picked results in shown order.
    [[nodiscard]] QList<Hit *> pickedHits() const;
    void pickAll();
    void pickNone();
    // Picks the results not marked keep, of one section or (none) of every section.
    void pickExtraCopies(const ResultSection *section);
    // A result was found sensitive: hidden ones leave the grid a moment later.
    void sensitiveFound();

    // ---- What the main window calls (SearchModelWindow.cpp).
    // The search before (after) this one in the history, with its results; nothing when
    // there is none.
    void back();
    void forward();
    // What the clipboard or another program hands over: a picture or a link is searched by
    // its picture, words are searched as typed, nothing sets a notice.
    void take(const Clipboard::Thing &thing);
    // The same once `reading` (the clipboard's files read off the main thread) has come to a
    // thing; nothing when the model is gone by then.
    void take(QCoro::Task<Clipboard::Thing> reading);
    // Keeps one undoable action; its label becomes the notice and the Undo button's cue.
    void offerUndo(const QString &label, std::function<void()> action);
    // Runs the kept undo once: it is cleared before it runs. Nothing when none is kept.
    void undo();
    // Opens the reels over the shown results at `hit`, else the selected one, else the first;
    // nothing when no result is shown.
    void openReels(Hit *hit);

    // ---- The reels pager (SearchModelReels.cpp).
    // Moves the pager `places` reels on (back, when negative); a cursor off the shown results
    // jumps to the first.
    void reelsStep(int places);
    // Multiplies the zoom by `factor` within 1 to 10, or back to 1 with `reset`; near 1 it
    // snaps to 1 and recentres.
    void zoomReels(double factor, bool reset);
    // A pinch under way: the zoom it started from times its magnification so far, within 1
    // to 10, with no snapping (that waits for the pinch's end, zoomReels(1, false)).
    void pinchReels(double from, double magnification);
    // Offset of the magnified reel, as the page drags it.
    void setReelsPan(QSizeF pan);
    // Closes the pager, leaving the last reel selected in the grid.
    void closeReels();
    // The reel player could not play `hit`: skips on to the next reel, up to a limit.
    void reelsBlocked(Hit *hit);
    [[nodiscard]] int reelsSkipped() const { return m_reelsSkipped; }
    // True while reelsAtChanged is sent for a move that the pager eases over kReelsMoveMs.
    [[nodiscard]] bool reelsEased() const { return m_reelsEased; }

    // ---- Taking results out and following moved files (SearchModelPicks.cpp).
    // Removes the results everywhere, also (for files) from every search of the history,
    // then rebuilds. An empty set does nothing.
    void forget(const QSet<int> &ids);
    // The file at `from` now lives at `to`: `hit` (the result the move was made on, none
    // when it is gone) and every result of the file, the current search's and those of the
    // searches the history keeps, take the new address, name and folder, and each search
    // finds them under the new address's key. No rebuild.
    void relocated(Hit *hit, const QUrl &from, const QUrl &to);
    // The files of results that forget() took out are back (old path, path now), as the
    // Trash's Undo puts them: the same results stand again where they stood, at the new name
    // where it changed, and the pager, when open, shows the first of them. False when one of
    // the files has no result of the current search to bring back (another search began since).
    bool cameBack(const QList<std::pair<QString, QString>> &files);

    // ---- Duplicates (SearchModelDuplicates.cpp).
    // Compares the shown pictures in the background and groups the copies of one picture.
    void groupDuplicates();
    // Starts the local search for the groups of copies over the whole index.
    void findDuplicatesOnMac();
    // Shows every result again after a grouping: no groups, no picks.
    void leaveGrouping();

    // ---- History.
    [[nodiscard]] qsizetype pastCount() const { return m_past.size(); }
    [[nodiscard]] qsizetype aheadCount() const { return m_ahead.size(); }

    // ---- Fields with settings behind them; setters run the observers.
    [[nodiscard]] const QString &mode() const { return m_mode; }
    void setMode(const QString &mode);
    // Switches the mode, storing the setting, without starting anything.
    void setModeQuietly(const QString &mode);
    [[nodiscard]] bool more() const { return m_more; }
    void setMore(bool more);
    [[nodiscard]] double tileScale() const { return m_tileScale; }
    void setTileScale(double scale);
    [[nodiscard]] const QString &sensitiveMode() const { return m_sensitiveMode; }
    void setSensitiveMode(const QString &mode);
    [[nodiscard]] const QString &kind() const { return m_kind; }
    void setKind(const QString &kind);
    [[nodiscard]] const QSet<QString> &off() const { return m_off; }
    void setOff(const QSet<QString> &off);

    // ---- Filters and orders.
    [[nodiscard]] const QString &size() const { return m_size; }
    void setSize(const QString &size);
    [[nodiscard]] const QString &duration() const { return m_duration; }
    void setDuration(const QString &duration);
    [[nodiscard]] const QString &format() const { return m_format; }
    void setFormat(const QString &format);

    // ---- Plain published state.
    [[nodiscard]] const QString &text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] const QImage &photo() const { return m_photo; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QList<ResultSection> &sections() const { return m_sections; }
    [[nodiscard]] const QHash<QString, EngineState> &states() const { return m_states; }
    [[nodiscard]] const QHash<QString, qint64> &counts() const { return m_counts; }
    // A search of the web in which every engine that ran ended with a failure.
    [[nodiscard]] bool everyEngineFailed() const;
    [[nodiscard]] const QStringList &order() const { return m_order; }
    [[nodiscard]] qint64 shown() const { return m_shown; }
    [[nodiscard]] qint64 unknownSize() const { return m_unknownSize; }
    [[nodiscard]] std::optional<int> selected() const { return m_selected; }
    // Selects a result by any way but a click (the reels closing on it, a step in a viewer, a
    // double click). Outside picking, a pick on another result goes.
    void setSelected(std::optional<int> id);
    // The result shown big. The model holds it while it is shown, so a search begun again
    // meanwhile without being remembered (a reload, the index changing under a search of this
    // computer) leaves the viewer its result; one that goes all the same ends the viewing.
    [[nodiscard]] Hit *viewing() const { return m_viewing; }
    void setViewing(Hit *hit);
    [[nodiscard]] std::optional<int> inlinePlaying() const { return m_inline; }
    // Plays the result in its tile; a local video whose file went plays nothing, told in the notice.
    void setInlinePlaying(std::optional<int> id);
    // The notice and preparing lines are the shared Notices, which the subsystems below the
    // model set too; their changes arrive as noticeChanged() and preparingChanged().
    [[nodiscard]] const std::optional<QString> &notice() const;
    void setNotice(std::optional<QString> notice);
    [[nodiscard]] const std::optional<QString> &preparing() const;
    void setPreparing(std::optional<QString> line);
    [[nodiscard]] const QSet<int> &picked() const { return m_picked; }
    void setPicked(const QSet<int> &picked);
    [[nodiscard]] bool selecting() const { return m_selecting; }
    // Leaving selection mode drops the picks; entering it keeps them.
    void setSelecting(bool on);
    [[nodiscard]] std::optional<int> anchor() const { return m_anchor; }
    void setAnchor(std::optional<int> id) { m_anchor = id; }
    [[nodiscard]] bool grouped() const { return m_grouped; }
    void setGrouped(bool on);
    [[nodiscard]] const std::optional<QString> &scanning() const { return m_scanning; }
    void setScanning(std::optional<QString> line);
    [[nodiscard]] bool reelsOpen() const { return m_reelsOpen; }
    void setReelsOpen(bool open);
    [[nodiscard]] std::optional<int> reelsAt() const { return m_reelsAt; }
    // Moving to another reel (or none) resets the zoom to 1 and the pan to zero.
    void setReelsAt(std::optional<int> id);
    [[nodiscard]] double reelsZoom() const { return m_reelsZoom; }
    [[nodiscard]] QSizeF reelsPan() const { return m_reelsPan; }
    [[nodiscard]] const std::optional<QString> &undoLabel() const { return m_undoLabel; }
    [[nodiscard]] bool canBack() const { return m_canBack; }
    [[nodiscard]] bool canForward() const { return m_canForward; }

    // ---- Plain state.
    [[nodiscard]] bool quietMode() const { return m_quietMode; }
    [[nodiscard]] const QStringList &sightLabels() const { return m_sightLabels; }
    [[nodiscard]] bool looking() const { return m_looking; }
    [[nodiscard]] const QList<Hit *> &hits() const { return m_hits; }
    [[nodiscard]] Hit *byKey(const QString &key) const { return m_byKey.value(key); }
    [[nodiscard]] Hit *byID(int id) const { return m_byID.value(id); }
    // A share in the model's hold on one of its current results, for a view that must keep
    // the result while the model moves on to other ones; none for a result it doesn't hold.
    [[nodiscard]] QSharedPointer<Hit> holder(const Hit *hit) const;
    [[nodiscard]] const Query &query() const { return m_query; }
    [[nodiscard]] qint64 generation() const { return m_generation; }
    [[nodiscard]] int probing() const { return m_probing; }
    [[nodiscard]] int probedCount() const { return m_probed; }
    [[nodiscard]] qsizetype probeQueueSize() const { return m_probeQueue.size(); }
    [[nodiscard]] const std::optional<QList<int>> &reelsOrder() const { return m_reelsOrder; }

    // How size probes are made; tests replace it to hold probes open.
    using Prober = std::function<QCoro::Task<>(QPointer<Hit>)>;
    void setProber(Prober prober);

signals:
    void textChanged();
    void modeChanged();
    void moreChanged();
    void tileScaleChanged();
    void sensitiveModeChanged();
    void kindChanged();
    void offChanged();
    void photoChanged();
    void startedChanged();
    void busyChanged();
    void sectionsChanged();
    void statesChanged();
    void countsChanged();
    void orderChanged();
    void shownChanged();
    void unknownSizeChanged();
    void sizeFilterChanged();
    void durationChanged();
    void formatChanged();
    void selectedChanged();
    void viewingChanged();
    void inlineChanged();
    void noticeChanged();
    void preparingChanged();
    void pickedChanged();
    void selectingChanged();
    void groupedChanged();
    void scanningChanged();
    void reelsOpenChanged();
    void reelsAtChanged();
    void reelsZoomChanged();
    void reelsPanChanged();
    void undoLabelChanged();
    void canBackChanged();
    void canForwardChanged();

private:
    // One state of the results that the history can return to. It shares the result
    // objects with the model; `held` keeps every one of them alive, also those that
    // forget() took out of `hits`, so the tables never point at a deleted result.
    struct Visit {
        bool started = false;
        Query query;
        QString mode;
        QImage photo;
        QString text;
        QList<Hit *> hits;
        QHash<QString, Hit *> byKey;
        QHash<int, Hit *> byID;
        QHash<QString, EngineState> states;
        QHash<QString, qint64> counts;
        QStringList order;
        bool done = false;
        QHash<int, QSharedPointer<Hit>> held;
    };

    SearchModel();
    // Lets the file operations change the shown results (SearchModelPicks.cpp).
    void serveFileOps();
    // Takes the picks, the selection and the inline player off the results that leave the grid.
    void letGo(const std::function<bool(int)> &gone);
    // Keeps the results of files that forget() takes out, for cameBack().
    void keepGone(const QSet<int> &ids);
    // Takes results out of the current search alone: its tables, the picks, the selection,
    // the inline player and the reels' place; no rebuild.
    void takeOut(const QSet<int> &ids);
    // What a search of this computer answers again once the index changed, laid over what it
    // shows (SearchModelIndex.cpp).
    static QCoro::Task<> refreshTask(QPointer<SearchModel> self, Query query, qint64 generation);
    void refreshed(const QList<RawHit> &found);

    [[nodiscard]] Visit snapshot() const;
    void restore(const Visit &visit);
    // Back and forward: takes the last visit of `from`, leaving the current state in `to`.
    void travel(QList<Visit> &from, QList<Visit> &to);
    void historyChanged();
    void easeReelsTo(int id);
    void setReelsZoom(double zoom);
    // The selection alone, as a click sets it before it changes the picks by its own rule.
    void select(std::optional<int> id);

    void changeMode(const QString &old);
    // A mode change that leaves the search shown draws it for the new mode and makes it that
    // mode's, also for Back.
    void showInMode();
    [[nodiscard]] static QString modeOf(const Query &query, const QString &fallback);
    void changeKind(const QString &old);
    void setBusy(bool busy);
    void setStarted(bool started);
    void setPhoto(const QImage &photo);
    void setOrder(const QStringList &order);
    void remember();
    void probeNext();
    void sightSweep();
    void firstIndexRunIfNeeded();
    [[nodiscard]] Sections::Choices choices() const;

    static QCoro::Task<> probeTask(QPointer<SearchModel> self, QPointer<Hit> hit, qint64 generation, Prober prober);
    static QCoro::Task<> localTask(QPointer<SearchModel> self, Query query, qint64 generation);
    static QCoro::Task<> homeLocalTask(QPointer<SearchModel> self, QString kind, qint64 generation);
    static QCoro::Task<> linkTask(QPointer<SearchModel> self, QString address, qint64 generation);
    static QCoro::Task<> takeRead(QPointer<SearchModel> self, QCoro::Task<Clipboard::Thing> reading);
    static QCoro::Task<> withTask(QPointer<SearchModel> self, QPointer<Hit> hit, qint64 generation,
                                  std::optional<QString> mode);

    struct Sweep;
    void lookNext(const std::shared_ptr<Sweep> &sweep);
    void lookDone(const std::shared_ptr<Sweep> &sweep);
    static QCoro::Task<> lookTask(QPointer<SearchModel> self, std::shared_ptr<Sweep> sweep, QPointer<Hit> hit);
    static QCoro::Task<> look(QPointer<Hit> hit, QStringList labels);
    static QCoro::Task<> compareTask(QPointer<SearchModel> self, QList<QPointer<Hit>> candidates, qint64 generation,
                                     CancelToken token);

    QString m_text;
    QString m_mode;
    bool m_quietMode = false;
    // The mode the fonts page was opened from: what the grid holds belongs to it, so leaving the
    // page is a switch from that mode, not from "fonts".
    QString m_fontsFrom = QStringLiteral("photos");
    bool m_more = true;
    double m_tileScale = 1.0;
    QString m_sensitiveMode;
    QStringList m_sightLabels;
    bool m_looking = false;
    QString m_kind;
    QSet<QString> m_off;
    QImage m_photo;
    bool m_started = false;
    bool m_busy = false;
    QList<ResultSection> m_sections;
    QHash<QString, EngineState> m_states;
    QHash<QString, qint64> m_counts;
    QStringList m_order;
    qint64 m_shown = 0;
    qint64 m_unknownSize = 0;
    QString m_size;
    QString m_duration;
    QString m_format;
    std::optional<int> m_selected;
    QPointer<Hit> m_viewing;
    QSharedPointer<Hit> m_viewingHeld;
    QMetaObject::Connection m_viewingGone;
    std::optional<int> m_inline;
    double m_viewingFrom = 0;
    QSet<int> m_picked;
    bool m_selecting = false;
    std::optional<int> m_anchor;
    bool m_grouped = false;
    std::optional<QString> m_scanning;
    bool m_reelsOpen = false;
    std::optional<int> m_reelsAt;
    double m_reelsZoom = 1.0;
    QSizeF m_reelsPan{0, 0};
    std::optional<QString> m_undoLabel;
    std::function<void()> m_undoAction;
    bool m_canBack = false;
    bool m_canForward = false;
    QList<Hit *> m_hits;
    // Owns the current search's results; visits hold them too, and a result is deleted once
    // neither the current search nor any visit holds it.
    QHash<int, QSharedPointer<Hit>> m_held;
    QList<Visit> m_past;
    QList<Visit> m_ahead;
    std::optional<CancelToken> m_scan;
    // The mode, query picture and words that the top bar showed when this search began.
    QString m_visitMode;
    QImage m_visitPhoto;
    QString m_visitText;
    bool m_reelsEased = false;
    QHash<QString, Hit *> m_byKey;
    QHash<int, Hit *> m_byID;
    Query m_query = Query::initial();
    int m_nextID = 1;
    bool m_rebuildPending = false;
    QList<QPointer<Hit>> m_probeQueue;
    int m_probing = 0;
    int m_probed = 0;
    qint64 m_generation = 0;
    std::optional<QList<int>> m_reelsOrder;
    int m_reelsSkipped = 0;
    // A file's result that forget() took out, by the file's path: putting the file back brings
    // the very result back (its id, so its reel, its place, its bookmark's star), but only into
    // the search it was taken from: another search shown, begun or gone back to, clears them.
    struct Gone {
        QSharedPointer<Hit> hit;
        qsizetype at = 0; // its place in m_hits
        QStringList keys;
    };
    QHash<QString, Gone> m_gone;
    Prober m_prober;
    InlineSource m_inlineSource;
};
