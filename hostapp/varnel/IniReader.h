#pragma once
// The settings file's INI reader, the same on every build (no INI library ships for Windows here).
//
// Lines: "[section]", "name = value" or "name: value", comments starting with ';' or '#', and
// a ';' after white space ends the line's text (an inline comment). A line that starts with
// white space after a name line continues it: the handler is called again with the same name
// and the line's whole trimmed text (a ';' there is text, as the settings files have always been
// read). Names and values are trimmed; a UTF-8 byte order mark at the start is
// skipped.

#include <cstdio>

/// Called for each name and value; returns nonzero to go on, 0 to mark the line as an error.
using IniHandler = int (*)(void* user, const char* section, const char* name, const char* value);

/// IniHandler with the number of the line the entry stands on (counting from 1).
using IniLineHandler = int (*)(void* user, int line, const char* section, const char* name, const char* value);

/// Reads `file` to its end, as IniParseFile, telling the handler each entry's line.
int IniParseFileLines(std::FILE* file, IniLineHandler handler, void* user);
/// Reads `file` to its end. 0 when every line was valid and accepted, else the number of the first
/// line in error (counting from 1).
int IniParseFile(std::FILE* file, IniHandler handler, void* user);
/// Opens and reads `path`: IniParseFile's answer, or -1 when the file cannot be opened.
int IniParse(const char* path, IniHandler handler, void* user);
