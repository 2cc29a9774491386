#include "app/StorageFailureText.h"

#include <cerrno>
#include <string_view>

#include "platform/core/FolderCheck.h"
#include "platform/core/Paths.h"

namespace {

bool inside(std::string_view path, std::string_view folder) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

}  // namespace

std::string StorageFailureText::cause(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "存储空间不足";
    case EROFS:
      return "只读文件系统";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case ENOENT:
      return "文件夹不存在";
    case ENOTDIR:
    case EISDIR:
      return "不是文件夹";
    default:
      return "写入出错（" + core::FolderCheck::causeText(error) + "）";
  }
}

std::string StorageFailureText::folderKind(const std::string& path) {
  if (inside(path, core::Paths::documents())) return "数据文件夹";
  if (inside(path, core::Paths::caches())) return "缓存文件夹";
  if (inside(path, core::Paths::configuration())) return "配置文件夹";
  return "文件夹";
}

std::string StorageFailureText::folderOf(const std::string& path) {
  for (const std::string& folder :
       {core::Paths::documents(), core::Paths::caches(), core::Paths::configuration()})
    if (inside(path, folder)) return folder;
  return core::Paths::parent(path);
}
