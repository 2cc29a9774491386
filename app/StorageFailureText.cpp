/*
 * Turns errnos, file-type bits and property-list read failures into the short Chinese texts the
 * window shows, and finds which of the application's folders holds a path. cause and readCause
 * fall back on errorText for any errno they do not word themselves, so one code reads alike in
 * every message. folderKind and folderOf share inside to test a path against the data, caches and
 * configuration folders.
 */
#include "app/StorageFailureText.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/core/Paths.h"

namespace {

// True when path is folder itself or lies under it: "/a/b" is inside "/a", but "/a/bc" is not,
// because the next character must be a slash unless folder already ends in one. An empty folder
// holds nothing.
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
      // Any other code is wrapped around errorText's words: EIO gives "写入出错（输入/输出错误）".
      return "写入出错（" + errorText(error) + "）";
  }
}

std::string StorageFailureText::fileKind(unsigned mode) {
  // The folder test comes first, so a directory never falls through to the catch-all "特殊文件".
  if (S_ISDIR(mode)) return "文件夹";
  if (S_ISFIFO(mode)) return "命名管道";
  if (S_ISSOCK(mode)) return "套接字";
  if (S_ISCHR(mode)) return "字符设备";
  if (S_ISBLK(mode)) return "块设备";
  if (S_ISLNK(mode)) return "符号链接";
  return "特殊文件";
}

std::string StorageFailureText::readCause(const core::PropertyList::ReadFailure& failure) {
  using Kind = core::PropertyList::ReadFailure::Kind;
  switch (failure.kind) {
    case Kind::None:
      return {};
    case Kind::System:
      return failure.error == EACCES || failure.error == EPERM ? "没有读取权限" : errorText(failure.error);
    case Kind::Directory:
      return "是文件夹，不是文件";
    case Kind::NotRegularFile:
      // A mode of 0 means the type is unknown: FIFO bits give "是命名管道，不是普通文件", zero gives "不是普通文件".
      return failure.mode != 0 ? "是" + fileKind(failure.mode) + "，不是普通文件" : "不是普通文件";
    case Kind::NotPropertyList:
      return "不是有效的属性列表文件";
  }
  // Reached only for a kind value outside the listed enumerators, which reads as no cause.
  return {};
}

std::string StorageFailureText::errorText(int error) {
  switch (error) {
    case EPERM:
      return "不允许的操作";
    case ENOENT:
      return "文件或文件夹不存在";
    case EINTR:
      return "操作被中断";
    case EIO:
      return "输入/输出错误";
    case ENXIO:
      return "设备或地址不存在";
    case EBADF:
      return "文件描述符无效";
    case EAGAIN:
      return "资源暂时不可用";
    case ENOMEM:
      return "内存不足";
    case EACCES:
      return "权限不够";
    case EBUSY:
      return "设备或资源忙";
    case EEXIST:
      return "文件已存在";
    case EXDEV:
      return "不能跨文件系统移动";
    case ENODEV:
      return "设备不存在";
    case ENOTDIR:
      return "路径中有一项不是文件夹";
    case EISDIR:
      return "是文件夹";
    case EINVAL:
      return "参数无效";
    case ENFILE:
      return "系统打开的文件过多";
    case EMFILE:
      return "打开的文件过多";
    case ETXTBSY:
      return "文件正被使用";
    case EFBIG:
      return "文件过大";
    case ENOSPC:
      return "存储空间不足";
    case EROFS:
      return "只读文件系统";
    case EMLINK:
      return "链接过多";
    case ENAMETOOLONG:
      return "文件名过长";
    case ENOTEMPTY:
      return "文件夹不是空的";
    case ELOOP:
      return "符号链接层数过多";
    case EOVERFLOW:
      return "数值超出范围";
    case EOPNOTSUPP:
      return "不支持的操作";
    case ETIMEDOUT:
      return "操作超时";
    case ESTALE:
      return "文件句柄已失效";
    case EDQUOT:
      return "超出磁盘配额";
    default:
      return "错误代码 " + std::to_string(error);
  }
}

std::string StorageFailureText::folderKind(const std::string& path) {
  if (inside(path, core::Paths::documents())) return "数据文件夹";
  if (inside(path, core::Paths::caches())) return "缓存文件夹";
  if (inside(path, core::Paths::configuration())) return "配置文件夹";
  return "文件夹";
}

std::string StorageFailureText::folderOf(const std::string& path) {
  // Checked in the order data, caches, configuration, and the first folder that holds the path
  // wins.
  for (const std::string& folder :
       {core::Paths::documents(), core::Paths::caches(), core::Paths::configuration()})
    if (inside(path, folder)) return folder;
  return core::Paths::parent(path);
}
