#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

// The tiles of the sign-in window: a 64-point rounded square over a one-line caption.
class SignInTile : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSquare = 64;
    static constexpr int kRadius = 18;
    static constexpr int kGap = 7;
    // Room above the square for the signed-in mark, which sticks out of its corner.
    static constexpr int kTop = 6;

    explicit SignInTile(const QString &caption, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QString caption() const { return m_caption; }

protected:
    [[nodiscard]] QRectF square() const;
    void paintCaption(QPainter &painter) const;

private:
    QString m_caption;
};

// A site with a sign-in page: its icon on white, its name, a green mark when signed in.
class SiteTile final : public SignInTile
{
    Q_OBJECT
public:
    SiteTile(const QString &name, const QString &url, bool signedIn, QWidget *parent = nullptr);

    [[nodiscard]] QString url() const { return m_url; }
    [[nodiscard]] QString host() const { return m_host; }
    [[nodiscard]] bool isSignedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    [[nodiscard]] bool hasIcon() const { return !m_icon.isNull(); }
    void setIcon(const QPixmap &icon);
    // Where the green mark is drawn while signed in.
    [[nodiscard]] QRectF markRect() const;
    // The help text at `point`: the green mark's own over the mark, else the tile's.
    [[nodiscard]] QString toolTipAt(QPointF point) const;

    static const QString kMarkHelp;

    // The host the icon is asked for: the address's host without one leading accounts,
    // identity, passport, login or www label.
    [[nodiscard]] static QString iconHost(const QString &url);
    // Google's favicon service for that host, 128 points.
    [[nodiscard]] static QUrl iconAddress(const QString &host);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_name;
    QString m_url;
    QString m_host;
    bool m_signedIn = false;
    QPixmap m_icon;
};

// One of the user's own sign-in sites: its name in a tinted square; a context menu renames,
// readdresses or removes it.
class MineTile final : public SignInTile
{
    Q_OBJECT
public:
    MineTile(const QString &name, const QString &url, QWidget *parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString url() const { return m_url; }

Q_SIGNALS:
    void changeRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_url;
};

// The dashed tile that adds a site of the user's own.
class AddTile final : public SignInTile
{
    Q_OBJECT
public:
    explicit AddTile(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Tiles in as many columns of 92 to 120 points as fit, 14 points apart, rows 18 apart,
// leading-aligned, with 6 points above and below.
class TileGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinColumn = 92;
    static constexpr int kMaxColumn = 120;
    static constexpr int kColumnSpacing = 14;
    static constexpr int kRowSpacing = 18;
    static constexpr int kPadding = 6;

    explicit TileGrid(QWidget *parent = nullptr);

    // Replaces the tiles, deleting the old ones.
    void setTiles(const QList<SignInTile *> &tiles);
    [[nodiscard]] const QList<SignInTile *> &tiles() const { return m_tiles; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Columns {
        int count;
        int width;
    };
    [[nodiscard]] Columns columns(int width) const;
    [[nodiscard]] int tileHeight() const;
    void relayout();

    QList<SignInTile *> m_tiles;
};
