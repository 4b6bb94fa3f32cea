#pragma once

#include <QWidget>

#include <functional>

class LocalLibrary;
class QLabel;
class QPushButton;
class SearchModel;
class Slot;
class Spinner;

// What the results area shows in mode "local" before the first search: what a search of this
// machine's pictures does, the index's status, and buttons to show the pictures, choose the
// folders, find duplicates and update the index. It keeps nothing: it redraws from the library.
class LocalStartPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalStartPage)
public:
    static constexpr int kSpacing = 16;
    static constexpr int kSymbolSize = 60;
    static constexpr int kTextWidth = 640;
    static const QString kDescription;
    static const QString kDuplicatesHelp;

    LocalStartPage(LocalLibrary &lib, SearchModel &model, QWidget *parent = nullptr);

    // What "Choose Folders…" opens; the button waits, disabled, until it is given.
    void setShowFolders(std::function<void()> show);

    // "Indexed: " and the folders' own names, in order.
    [[nodiscard]] static QString indexedLine(const QStringList &folders);

    [[nodiscard]] QLabel *symbol() const { return m_symbol; }
    [[nodiscard]] QLabel *status() const { return m_status; }
    [[nodiscard]] Spinner *spinner() const { return m_spinner; }
    // Where the photo-search engine's line of photos being made ready goes.
    [[nodiscard]] Slot *passSlot() const { return m_passSlot; }
    [[nodiscard]] QPushButton *showButton() const { return m_show; }
    [[nodiscard]] QPushButton *foldersButton() const { return m_folders; }
    [[nodiscard]] QPushButton *duplicatesButton() const { return m_duplicates; }
    [[nodiscard]] QPushButton *updateButton() const { return m_update; }
    [[nodiscard]] QLabel *indexed() const { return m_indexed; }

private:
    void follow();

    LocalLibrary &m_lib;
    std::function<void()> m_showFolders;
    QLabel *m_symbol;
    Spinner *m_spinner;
    QLabel *m_status;
    Slot *m_passSlot;
    QPushButton *m_show;
    QPushButton *m_folders;
    QPushButton *m_duplicates;
    QPushButton *m_update;
    QLabel *m_indexed;
};
