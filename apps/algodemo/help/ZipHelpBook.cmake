# cmake -DOUTPUT=<zip> -DPAGES=<file,file,...> -P ZipHelpBook.cmake, run in the help
# folder: the pages go into the archive under their own names, at its top level, where
# the help controller looks for the book's project file.
string(REPLACE "," ";" _pages "${PAGES}")
file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS ${_pages} FORMAT zip)
