#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

// A row of capsule tabs on a dark capsule, the current one drawn white with dark bold text.
// A click on a tab sends its value, also when it is already the current one; the owner sets
// the current value from its model.
class PillTabs final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PillTabs)
public:
    using Tab = QPair<QString, QString>; // value, title

    explicit PillTabs(QList<Tab> tabs, QWidget *parent = nullptr);

    [[nodiscard]] const QString &mode() const { return m_mode; }
    void setMode(const QString &mode);
    // Where the tab of a value sits; empty for an unknown value.
    [[nodiscard]] QRect tabRect(const QString &value) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void chosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    [[nodiscard]] QList<QRect> tabRects() const;
    [[nodiscard]] int tabAt(const QPoint &point) const;

    QList<Tab> m_tabs;
    QString m_mode;
    int m_hovered = -1;
};
