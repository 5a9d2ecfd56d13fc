/*
 * Converts between a backup number and its folder name, and joins such names for a message.
 */
#include "driver/backup_name.h"

#include <string_view>

#include "platform/platform.h"

std::string BackupFolderName(int32_t number) {
  std::string name = "Backup";
  // Only 0 to 99 gives two digits: 7 becomes "07", while 100 would put ':' in the tens place.
  name += static_cast<char>('0' + number / 10);
  name += static_cast<char>('0' + number % 10);
  return name;
}

std::optional<int32_t> BackupNumberOfName(const std::string& name) {
  if (name.size() != 8 || !platform::SameFileName(std::string_view(name).substr(0, 6), "Backup")) {
    return std::nullopt;
  }
  const char tens = name[6];
  const char ones = name[7];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  const int32_t number = (tens - '0') * 10 + (ones - '0');
  // "Backup00" passes the digit test and is turned away here.
  if (number < 1 || number > kLastBackupNumber) return std::nullopt;
  return number;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}
