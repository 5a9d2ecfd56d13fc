#pragma once

#include <span>
#include <string_view>

// What a start of the tool is asked to do.
enum class Mode { kConvert, kHelp, kVersion, kCheck };

// The first argument that names an option decides; any other argument is
// ignored, since Windows passes the path of a file dropped onto the
// executable, and that start must convert as a plain one does.
Mode ChosenMode(std::span<const std::string_view> args);

// The short usage, one status line per line.
void PrintUsage();

// "saveconv " and the project's version.
void PrintVersion();
