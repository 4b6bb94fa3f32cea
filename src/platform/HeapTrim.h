#pragma once

// Gives the heap's free pages back to the system. The C library keeps memory it was handed back
// for its next requests, so a process that once held a great deal (a search's engine pages and
// pictures) would go on holding it when idle. Main thread only.
class HeapTrim final
{
public:
    HeapTrim() = delete;

    // Gives the free pages back a moment from now; calls meanwhile join into one.
    static void soon();
    // Gives them back at once.
    static void now();
};
