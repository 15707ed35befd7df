// The C runtime's calls on file descriptors and paths, for the tools' own
// file handling: <io.h> and <fcntl.h> on Windows; <fcntl.h>, <unistd.h> and
// <sys/stat.h> on POSIX systems.
#ifndef TESTDATA_FILE_API_HPP
#define TESTDATA_FILE_API_HPP

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#endif
