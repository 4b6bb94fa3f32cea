#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QPainter;
class QRectF;

// A site's small icon as Brand::siteIcon() makes it: a white square with rounded corners
// (0.28 of its side) and the favicon service's picture of the host inset by 0.2 of the side,
// scaled to fit; nothing on the square until the picture has arrived, and when it never does.
class SiteIcon final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteIcon)
public:
    SiteIcon(const QString &host, int size, QWidget *parent = nullptr);

    [[nodiscard]] const QString &host() const { return m_host; }
    // The picture once it has arrived.
    [[nodiscard]] const QImage &picture() const { return m_picture; }

    // The one drawing of a site's icon, for this widget and the painted tiles alike: the white
    // rounded square filling `square`, and over it `picture` (when not null) scaled to fit and
    // centred inside the inset.
    static void draw(QPainter &painter, const QRectF &square, const QImage &picture);
    static constexpr double kCornerShare = 0.28;
    static constexpr double kInsetShare = 0.2;

signals:
    void arrived();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> load(QPointer<SiteIcon> self, QString address);

    QString m_host;
    QImage m_picture;
};
