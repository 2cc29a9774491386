// How the window words a file or folder it cannot use: always in Chinese, whatever the system's own text
// for the cause (stderr keeps the system's English).

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "app/StorageFailureText.h"

namespace {

bool hasLatinLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

TEST(StorageFailureText, EveryCauseIsToldInChinese) {
  // Every errno a write or read can fail with, and one the system has no words for.
  for (int error = 1; error <= 140; ++error) {
    SCOPED_TRACE(error);
    EXPECT_FALSE(hasLatinLetter(StorageFailureText::cause(error))) << StorageFailureText::cause(error);
    EXPECT_FALSE(hasLatinLetter(StorageFailureText::errorText(error))) << StorageFailureText::errorText(error);
  }
  const std::pair<int, const char*> cases[] = {
      {ENOSPC, "存储空间不足"},         {EROFS, "只读文件系统"},
      {EACCES, "没有写入权限"},         {EIO, "写入出错（输入/输出错误）"},
      {ENAMETOOLONG, "写入出错（文件名过长）"}, {4095, "写入出错（错误代码 4095）"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(StorageFailureText::cause(error), text);
}

TEST(StorageFailureText, AFileThatCannotBeReadIsToldWhy) {
  using Failure = core::PropertyList::ReadFailure;
  using Kind = Failure::Kind;
  const std::pair<Failure, const char*> cases[] = {
      {{Kind::System, EACCES}, "没有读取权限"},
      {{Kind::System, EIO}, "输入/输出错误"},
      {{Kind::Directory, 0}, "是文件夹，不是文件"},
      {{Kind::NotRegularFile, 0}, "不是普通文件"},
      {{Kind::NotRegularFile, 0, S_IFIFO}, "是命名管道，不是普通文件"},
      {{Kind::NotRegularFile, 0, S_IFSOCK}, "是套接字，不是普通文件"},
      {{Kind::NotPropertyList, 0}, "不是有效的属性列表文件"},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(StorageFailureText::readCause(failure), text);
}

}  // namespace
