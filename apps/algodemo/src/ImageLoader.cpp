/*
 * Gives a source without picture names an empty one.
 */
#include "ImageLoader.h"

wxString ImageLoader::GetName(int) { return wxString(); }
