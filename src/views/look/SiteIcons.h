#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

class QPainter;
class QRectF;

// Site icons for painted views, drawn as SiteIcon draws them: the icon of an address's host
// (Brand::siteHost) on a white rounded square, the square empty until the icon arrives and when
// there is none. Each host is asked for once per run through the thumbnail loader. Main thread.
class SiteIcons final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteIcons)

public:
    static SiteIcons &shared();

    // The icon of the host when it has arrived; asks for it the first time.
    [[nodiscard]] QImage icon(const QString &host);
    // Draws the icon square of the address's host into `square`.
    void paint(QPainter &painter, const QRectF &square, const QString &address);

signals:
    // An icon arrived; views showing that host redraw.
    void arrived(const QString &host);

private:
    SiteIcons() = default;
    static QCoro::Task<> load(QPointer<SiteIcons> self, QString host);

    QHash<QString, QImage> m_icons;
    QSet<QString> m_asked;
    // Icon squares as drawn, by host, size, pixel ratio and icon.
    QCache<QString, QPixmap> m_drawn{512};
};
