#pragma once

#include <QObject>

// The photo-search engine as the rest of the program sees it: whether it is installed and
// ready to run. Until the engine can be downloaded and loaded it is never installed, and the
// searches take their paths for a missing engine. Main thread only.
class PhotoEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoEngine)
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)

public:
    static PhotoEngine &shared();

    // The engine is installed and ready to run.
    [[nodiscard]] bool installed() const { return m_installed; }
    // Prepares the engine's text side so the first search by words answers quickly; nothing
    // waits for it, and it does nothing while the engine is not installed.
    void warm();

signals:
    void installedChanged();

private:
    explicit PhotoEngine(QObject *parent = nullptr);

    bool m_installed = false;
};
