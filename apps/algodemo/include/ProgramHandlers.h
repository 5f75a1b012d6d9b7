// The wx handlers the program registers at start-up: the archive file system (the help
// book is a zip archive that the help controller reads through it) and the JPEG image
// handler. Each is added once, however often this runs.
#pragma once

void AddProgramHandlers();
