#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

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

signals:
    void arrived();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> load(QPointer<SiteIcon> self, QString address);

    QString m_host;
    QImage m_picture;
};
