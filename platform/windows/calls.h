#pragma once

#include <windows.h>

// The system calls whose failures, or whose arguments, Wine cannot show: the
// code calls them through these pointers, which a test may point at a stand-in
// (one that fails with a chosen code, or notes what it was given). A run
// never changes them.
namespace platform::windows::calls {

inline decltype(&::CreateFileW) CreateFile = ::CreateFileW;
inline decltype(&::ReadFile) ReadFile = ::ReadFile;
inline decltype(&::WriteFile) WriteFile = ::WriteFile;
inline decltype(&::FlushFileBuffers) FlushFileBuffers = ::FlushFileBuffers;
inline decltype(&::GetFileSecurityW) GetFileSecurity = ::GetFileSecurityW;
inline decltype(&::SetFileTime) SetFileTime = ::SetFileTime;
inline decltype(&::SetKernelObjectSecurity) SetKernelObjectSecurity = ::SetKernelObjectSecurity;
inline decltype(&::SetFileInformationByHandle) SetFileInformationByHandle =
    ::SetFileInformationByHandle;

}  // namespace platform::windows::calls
