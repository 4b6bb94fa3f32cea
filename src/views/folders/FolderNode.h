#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class PinnedFolders;
class QMenu;
class QToolButton;
class QVBoxLayout;
class RowButton;
class SearchModel;
class TintedRow;

// One folder row of the folders sidebar and, once opened, the rows of its subfolders: a tree
// listed from disk one level at a time, the first time each node is opened. A click shows the
// folder's pictures and videos with its subfolders'; the context menu offers the folder alone,
// the file manager and pinning. Main thread only.
class FolderNode final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderNode)
public:
    static constexpr int kIndent = 14;
    static constexpr const char *kShowDeep = "Show Its Pictures and Videos (with Subfolders)";
    static constexpr const char *kShowOnly = "Only This Folder";
    static constexpr const char *kReveal = "Show in Folder";
    static constexpr const char *kPin = "Pin";
    static constexpr const char *kUnpin = "Unpin";

    // `pinned`: a row of the "Pinned" list, whose menu unpins from `pins`.
    FolderNode(const QString &path, int depth, bool pinned, SearchModel &model, PinnedFolders &pins,
               QWidget *parent = nullptr);
    ~FolderNode() override;

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] int depth() const { return m_depth; }
    [[nodiscard]] bool pinned() const { return m_pinned; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] const QStringList &children() const { return m_children; }
    [[nodiscard]] bool leaf() const { return m_leaf; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // The subfolder rows made so far (they stay while the node is closed).
    [[nodiscard]] const QList<FolderNode *> &childNodes() const { return m_childNodes; }
    // Lists the folder on the first call, then opens or closes the node.
    void toggle();

    [[nodiscard]] QToolButton *chevron() const { return m_chevron; }
    [[nodiscard]] RowButton *mainButton() const { return m_main; }
    [[nodiscard]] TintedRow *line() const { return m_line; }
    // Whether the search shown is this folder's.
    [[nodiscard]] bool highlighted() const;
    // The context menu's entries, made for the row; the caller owns it.
    [[nodiscard]] std::unique_ptr<QMenu> makeMenu();

    // The folder's name: its last path part, a final "/" ignored; "/" for the root.
    [[nodiscard]] static QString name(const QString &path);

private:
    void follow();
    void followOpen();

    QString m_path;
    int m_depth;
    bool m_pinned;
    SearchModel &m_model;
    PinnedFolders &m_pins;
    bool m_open = false;
    QStringList m_children;
    bool m_leaf = false;
    bool m_loaded = false;
    QList<FolderNode *> m_childNodes;
    TintedRow *m_line;
    QToolButton *m_chevron;
    RowButton *m_main;
    QWidget *m_childBox;
    QVBoxLayout *m_childColumn;
};
