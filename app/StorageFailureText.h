#pragma once
// StorageFailureText: how the window names a folder the application cannot write, or a file it cannot
// read, and the cause, in the application's words ("存储空间不足" for a full disk, as the bank's unpacking
// says it): always in Chinese, whatever the system's own text for the cause. Any thread.

#include <string>

#include "platform/core/PropertyList.h"

class StorageFailureText {
 public:
  // The cause of an errno: "存储空间不足" (ENOSPC, EDQUOT, EFBIG), "只读文件系统" (EROFS), "没有写入权限"
  // (EACCES, EPERM), "文件夹不存在" (ENOENT), "不是文件夹" (ENOTDIR, EISDIR), else "写入出错（<errno in
  // words>）", the words errorText's.
  static std::string cause(int error);
  // What stands at a path in place of a regular file, from its type bits (st_mode): "文件夹", "命名管道",
  // "套接字", "字符设备", "块设备", "符号链接", else "特殊文件".
  static std::string fileKind(unsigned mode);
  // Why a file cannot be read: "没有读取权限" (EACCES, EPERM), "是文件夹，不是文件", "是命名管道，不是普通文件"
  // (with what it is, where known, else "不是普通文件"),
  // "不是有效的属性列表文件", else the errno's words (errorText).
  static std::string readCause(const core::PropertyList::ReadFailure& failure);
  // An errno in words ("输入/输出错误" for EIO, ...); one without words of its own is "错误代码 N".
  static std::string errorText(int error);
  // Which of the application's folders holds the path: "数据文件夹", "缓存文件夹", "配置文件夹", else
  // "文件夹".
  static std::string folderKind(const std::string& path);
  // The application's folder that holds the path (data, cache or configuration), else the path's parent.
  static std::string folderOf(const std::string& path);
};
