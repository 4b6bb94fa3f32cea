#pragma once

#include <QList>
#include <QWidget>

class FolderNode;
class LocalLibrary;
class PinnedFolders;
class QLabel;
class QToolButton;
class QVBoxLayout;
class RowButton;
class SearchModel;

// The column beside the results in mode "local": "All Photos", the pinned folders and the
// indexed folders, each folder the top of a tree that opens on demand. Folders are pinned
// with its + button or by dropping them on it. Leaving mode "local" closes every tree, so
// opening a node on the return lists its folder anew. Main thread only.
class FoldersSidebar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FoldersSidebar)
public:
    static const QString kHint;

    FoldersSidebar(SearchModel &model, LocalLibrary &lib, PinnedFolders &pins, QWidget *parent = nullptr);
    ~FoldersSidebar() override;

    // Whether the search shown is everything of this machine, without words, picture or folder.
    [[nodiscard]] static bool showsAllPhotos(const SearchModel &model);

    [[nodiscard]] QToolButton *plusButton() const { return m_plus; }
    [[nodiscard]] RowButton *allPhotos() const { return m_allPhotos; }
    [[nodiscard]] QLabel *hint() const { return m_hint; }
    [[nodiscard]] const QList<FolderNode *> &pinnedNodes() const { return m_pinnedNodes; }
    [[nodiscard]] const QList<FolderNode *> &libraryNodes() const { return m_libraryNodes; }
    [[nodiscard]] bool dropping() const { return m_dropping; }
    // The folder panel; each chosen folder is pinned.
    void choose();

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void follow();
    void followLists();
    // Keeps the nodes of paths still listed (with their open trees), makes the new ones.
    void sync(QVBoxLayout *column, QList<FolderNode *> &nodes, const QStringList &paths, bool pinned);
    void setDropping(bool on);

    SearchModel &m_model;
    LocalLibrary &m_lib;
    PinnedFolders &m_pins;
    QToolButton *m_plus;
    RowButton *m_allPhotos;
    QLabel *m_hint;
    QVBoxLayout *m_pinnedColumn;
    QVBoxLayout *m_libraryColumn;
    QList<FolderNode *> m_pinnedNodes;
    QList<FolderNode *> m_libraryNodes;
    bool m_dropping = false;
};
