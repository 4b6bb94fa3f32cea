#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class LocalLibrary;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Spinner;

// The "Pictures on This Computer" window: the indexed folders with their counts, adding and
// removing folders, the text-reading switch, and the index's status with Update Now, Start
// Over and Stop. It keeps nothing of its own: it redraws from the library and every control
// calls one of its operations. Made once, kept for the life of the process; closing it only
// hides it. Main thread only.
class LocalFoldersWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalFoldersWindow)
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 520;
    static constexpr int kMinWidth = 540;
    static constexpr int kMinHeight = 440;
    static constexpr int kListMinHeight = 200;
    static constexpr int kProgressWidth = 140;
    static constexpr const char *kTitle = "Pictures on This Computer";
    static constexpr const char *kFrameName = "MirvoImagesLocalFolders";
    static const QString kExplanation;
    static const QString kReadTextHelp;
    static const QString kRemoveHelp;
    static const QString kStartOverHelp;
    static const QString kRebuildLine;

    // One folder's row, as drawn.
    struct Row {
        QString path;
        QWidget *line = nullptr;
        QString icon; // "externaldrive" or "folder"
        QLabel *name = nullptr;
        QLabel *fullPath = nullptr;
        QLabel *missing = nullptr;
        QLabel *count = nullptr;
        QAbstractButton *reveal = nullptr;
        QAbstractButton *remove = nullptr;
    };

    explicit LocalFoldersWindow(LocalLibrary &lib, QWidget *parent = nullptr);
    ~LocalFoldersWindow() override;
    // The process's window over the shared library, made on first use.
    static LocalFoldersWindow &shared();

    // Recounts the folders' pictures, then opens the window or brings it forward.
    void showWindow();

    // Where drives are looked for; tests put their own list.
    void setDrives(std::function<QStringList()> drives);
    // "Last updated …. It updates by itself when Mirvo Media starts." in the user's locale.
    [[nodiscard]] static QString lastUpdatedLine(const QDateTime &at);

    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }
    [[nodiscard]] QWidget *list() const { return m_list; }
    [[nodiscard]] QPushButton *addFolderButton() const { return m_addFolder; }
    [[nodiscard]] QPushButton *driveButton() const { return m_driveButton; }
    [[nodiscard]] QMenu *driveMenu() const { return m_driveMenu; }
    [[nodiscard]] QCheckBox *readTextBox() const { return m_readText; }
    [[nodiscard]] Spinner *spinner() const { return m_spinner; }
    [[nodiscard]] QLabel *status() const { return m_status; }
    [[nodiscard]] QProgressBar *progress() const { return m_progress; }
    [[nodiscard]] QPushButton *stopButton() const { return m_stop; }
    [[nodiscard]] QPushButton *startOverButton() const { return m_startOver; }
    [[nodiscard]] QPushButton *updateButton() const { return m_update; }
    [[nodiscard]] QLabel *lastUpdated() const { return m_lastUpdated; }
    [[nodiscard]] QLabel *rebuildNote() const { return m_rebuild; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void chooseFolders();
    void followFolders();
    void followRun();
    void fillDrives();
    [[nodiscard]] Row makeRow(const QString &path, qint64 count);

    LocalLibrary &m_lib;
    std::function<QStringList()> m_drives;
    QList<Row> m_rows;
    QWidget *m_list;
    QVBoxLayout *m_listColumn;
    QPushButton *m_addFolder;
    QPushButton *m_driveButton;
    QMenu *m_driveMenu;
    QCheckBox *m_readText;
    Spinner *m_spinner;
    QLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_stop;
    QPushButton *m_startOver;
    QPushButton *m_update;
    QLabel *m_lastUpdated;
    QLabel *m_rebuild;
};
