#pragma once

#include "RenderOptions.h"

/** Renders a batch: each input into the output folder under its own name, by this tool run once
    per file (so one file's failure, even a crash, never stops the others), at most options.jobs
    at once. Prints one result line per file ("ok: INPUT -> OUTPUT (tail 4.2 s)", with the count
    of clipped samples and the peak when it clipped, or "failed: INPUT: reason")
    in the order the files finish, a progress line on a terminal, and a summary; returns the exit
    status: 0 when every file rendered, 1 otherwise. */
int renderBatch (const RenderOptions& options);
