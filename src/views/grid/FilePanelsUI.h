#pragma once

// The panels of the file operations as windows: the folder panel, the Trash's question with
// "Don't ask again", the export's folder panel with its size and format, and the choice of an
// application. install() puts them in place of the windowless answers.
class FilePanelsUI final
{
public:
    FilePanelsUI() = delete;

    static void install();
};
