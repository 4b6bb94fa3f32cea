#pragma once

#include <QAbstractButton>
#include <QWidget>

// The pieces of the folders sidebar's rows: a button of a symbol and a one-line title that
// takes clicks across its whole width, and a ground that is tinted in the accent while lit.
class RowButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowButton)
public:
    RowButton(const QString &symbol, const QString &title, Qt::TextElideMode elide, QWidget *parent = nullptr);

    [[nodiscard]] QString symbol() const { return m_symbol; }
    void setLit(bool lit);
    [[nodiscard]] bool lit() const { return m_lit; }
    // The title in minor colour, for a folder that isn't there.
    void setFaint(bool faint);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Qt::TextElideMode m_elide;
    bool m_lit = false;
    bool m_faint = false;
};

class TintedRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TintedRow)
public:
    explicit TintedRow(QWidget *parent = nullptr);
    void setLit(bool lit);
    [[nodiscard]] bool lit() const { return m_lit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
};

namespace FolderRows {
inline constexpr int kSymbol = 15;
inline constexpr int kRadius = 6;
inline constexpr double kLitOpacity = 0.25;
// The accent the sidebar highlights and draws its symbols with.
[[nodiscard]] QColor accent();
// The accent at the highlight's opacity.
[[nodiscard]] QColor litColour();
} // namespace FolderRows
