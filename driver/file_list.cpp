/*
 * Asks the platform for one extension at a time and joins the answers, so the table's order sets
 * the run's order.
 */
#include "driver/file_list.h"

#include "platform/platform.h"

namespace {

constexpr std::string_view kExtensions[] = {"ini", "sav", "pxsave"};

}  // namespace

std::vector<std::string> ListSaveFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string_view extension : kExtensions) {
    for (std::string& name : platform::ListWithExtension(folder, extension)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}
