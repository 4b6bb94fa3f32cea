#pragma once

#include <QLabel>
#include <QPointer>

class Hit;

// One line under a result shown big: its site, its details and the engines that found it,
// joined by " · ". It follows the result's published fields (size, format) as they arrive.
class DetailsLine final : public QLabel
{
    Q_OBJECT

public:
    explicit DetailsLine(QWidget *parent = nullptr);

    void setHit(Hit *hit);
    // The line of a result.
    [[nodiscard]] static QString of(const Hit &hit);

private:
    void refresh();

    QPointer<Hit> m_hit;
};
