#pragma once

#include "views/look/Brand.h"

#include <QPointer>
#include <QWidget>

class MainUI;
class PillTabs;
class RoundButton;
class SearchField;
class SearchModel;
class UploadPanel;

// The first row of the main window: back, forward, home and search again; the search field
// bound to the model's text, whose Return runs the typed words; the mode tabs; the places of
// the bookmarks menu and the photo-search engine's button; the browser and sign-in buttons.
class TopBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopBar)
public:
    static constexpr int kPadding = 10;
    static constexpr int kSpacing = 8;

    TopBar(SearchModel &model, MainUI &ui, QWidget *parent = nullptr);

    // The field's hint for a mode, with or without a query picture shown.
    [[nodiscard]] static QString placeholder(const QString &mode, bool withPhoto);
    // The symbols the bar's own buttons and its field draw.
    [[nodiscard]] static QList<Brand::Symbol> symbolsShown();

    [[nodiscard]] RoundButton *backButton() const { return m_back; }
    [[nodiscard]] RoundButton *forwardButton() const { return m_forward; }
    [[nodiscard]] RoundButton *homeButton() const { return m_home; }
    [[nodiscard]] RoundButton *againButton() const { return m_again; }
    [[nodiscard]] RoundButton *browserButton() const { return m_browser; }
    [[nodiscard]] RoundButton *signInButton() const { return m_signIn; }
    [[nodiscard]] SearchField *field() const { return m_field; }
    [[nodiscard]] PillTabs *tabs() const { return m_tabs; }
    // Empty places in the row for the bookmarks menu and the photo-search engine's button;
    // each shows once something is put into its layout.
    [[nodiscard]] QWidget *bookmarksSlot() const { return m_bookmarksSlot; }
    [[nodiscard]] QWidget *enginesSlot() const { return m_enginesSlot; }
    // The search-by-picture panel while it is open.
    [[nodiscard]] UploadPanel *uploadPanel() const;

    // The actions of the row, callable without a click.
    void goHome();
    void searchAgain();
    void submit();

private:
    void showModel();
    void showPhoto();
    void showSignIn();
    void showUploadPanel(bool shown);

    SearchModel &m_model;
    MainUI &m_ui;
    RoundButton *m_back;
    RoundButton *m_forward;
    RoundButton *m_home;
    RoundButton *m_again;
    SearchField *m_field;
    PillTabs *m_tabs;
    QWidget *m_bookmarksSlot;
    QWidget *m_enginesSlot;
    RoundButton *m_browser;
    RoundButton *m_signIn;
    QPointer<UploadPanel> m_upload;
};
