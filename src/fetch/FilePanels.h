#pragma once

#include <QString>

#include <functional>
#include <optional>

// The questions the file operations ask the user: a folder, the Trash's confirmation, the
// export's folder and size, an application. The core has no windows: until the views put
// their panels here every question answers as if cancelled. Tests put their own answers.
// Main thread.
struct FilePanels {
    // A folder panel: choose one folder (new ones may be made). `start` may be empty.
    struct Folder {
        QString prompt;  // the confirm button
        QString message;
        QString start;
    };
    // The Trash's question: `dontAsk` is the "Don't ask again" box.
    struct Confirmed {
        bool dontAsk = false;
    };
    // The export's answer: the folder, the longest side (0 for the original size) and the
    // "Save as JPEG" box.
    struct Export {
        QString folder;
        int side = 0;
        bool jpeg = false;
    };
    // An application chosen by its desktop entry's path.
    using App = QString;

    std::function<std::optional<QString>(const Folder &)> folder;
    std::function<std::optional<Confirmed>(const QString &message, const QString &informative)> confirmTrash;
    std::function<std::optional<Export>(const QString &message)> exportTo;
    std::function<std::optional<App>(const QString &message)> application;

    // The panels in use.
    static FilePanels &current();
    // The answers a windowless program gives: cancelled.
    static FilePanels cancelled();
};
