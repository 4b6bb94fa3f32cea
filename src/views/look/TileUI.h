#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

class Hit;

// What one result tile has loaded: its thumbnail, whether the load found none, and the
// blurred copy shown while the tile is veiled. Made when the tile comes on screen; the load
// runs while it is there and starts again when the result's thumbnail address changes.
// Main thread.
class TileUI final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileUI)

public:
    explicit TileUI(QObject *parent = nullptr);
    ~TileUI() override;

    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] const QImage &blurred() const { return m_blurred; }
    // A load is under way and nothing is shown yet.
    [[nodiscard]] bool loading() const { return m_loading; }

    // Loads the result's thumbnail (its full picture when the thumbnail gives none). With
    // `veil`, the explicit-content check runs before the picture is shown, so a flagged
    // picture is blurred from the start.
    void load(Hit *hit, bool veil);
    // The tile left the screen: the pictures go and a running load is abandoned; `failed`
    // stays.
    void drop();

    // The shown picture (the blurred copy when `veiled` and there is one) in a box of `box`
    // points: fitted whole, or filling the box and cut (`fill`), corners rounded by
    // `radius`, rendered for `ratio` device pixels per point. Kept until something changes.
    [[nodiscard]] QPixmap picture(QSize box, qreal ratio, bool fill, bool veiled, double radius);
    // The box the paints are going to ask for (as picture() takes it): once the thumbnail is
    // loaded it is fitted, cut and rounded for that box on a worker thread, so the first
    // paint after it arrives only draws it. Another box is made when it is asked for.
    void expect(QSize box, qreal ratio, bool fill, double radius);

signals:
    void changed();

private:
    static QCoro::Task<> run(QPointer<TileUI> self, QPointer<Hit> hit, bool veil, quint64 generation);
    static QCoro::Task<> veilLater(QPointer<TileUI> self, QImage image, quint64 generation);
    // A box that picture() is asked for.
    struct Box {
        QSize size;
        qreal ratio = 1;
        bool fill = false;
        double radius = 0;

        bool operator==(const Box &) const = default;
    };
    // The shown and the blurred picture already made for a box.
    struct Shaped {
        QImage shown;
        QImage blurred;
    };
    static QImage shape(const QImage &source, const Box &box);
    void hitChanged();
    void set(const QImage &image, const QImage &blurred, Shaped shaped = {});

    QPointer<Hit> m_hit;
    bool m_veil = true;
    QString m_thumb;
    QImage m_image;
    QImage m_blurred;
    bool m_failed = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    QPixmap m_cached;
    // What m_cached was made for: a box and the picture's cache key.
    std::optional<std::pair<Box, qint64>> m_cachedFor;
    std::optional<Box> m_expected;
    // Made for m_expected off the main thread; taken by the first picture() that asks for it.
    Shaped m_shaped;
};
