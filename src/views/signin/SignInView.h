#pragma once

#include "runtime/SignInSites.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class SignInTile;
class SiteTile;
class TileGrid;

// The content of the "Sign In" window: a tile for every site with a sign-in page, one for
// YouTube, one for each of the user's own sign-in sites and one that adds such a site. A click
// opens the site's page in the browser, where the user signs in on the site itself; tiles of
// signed-in sites carry a green mark. Works on its own too (the drawing mode draws it).
class SignInView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInView)
public:
    static constexpr const char *kYouTubeName = "YouTube";
    static constexpr const char *kYouTubeAddress = "https://www.youtube.com/";

    explicit SignInView(QWidget *parent = nullptr);

    // The user's own sites as read when the view was made, or after its own last edit.
    [[nodiscard]] const QList<SignInSites::Site> &mine() const { return m_mine; }
    [[nodiscard]] QList<SignInTile *> tiles() const;
    [[nodiscard]] QList<SiteTile *> siteTiles() const;
    [[nodiscard]] QPushButton *checkAgain() const { return m_checkAgain; }
    [[nodiscard]] QLabel *footnote() const { return m_footnote; }

    // What a click on a tile does: the address in the browser, when it forms one.
    static void open(const QString &address);

private:
    void rebuild();
    void showStates();
    void add();
    void change(const SignInSites::Site &site);
    void remove(const QString &address);

    QList<SignInSites::Site> m_mine;
    TileGrid *m_grid;
    QLabel *m_footnote;
    QPushButton *m_checkAgain;
};
