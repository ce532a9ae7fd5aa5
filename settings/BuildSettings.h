#pragma once

// What the maker of a build decides for the wizard; the transfer library's
// part is in transfer/Trust.h. Each build variant links an object
// that defines them (cmake/BuildSettings.cmake). Texts are GB18030.

// The address of the newest Brelvo.exe, the content of 编辑框1.
extern const char* const UpdateUrl;
// The password of the anonymous FTP login, the record's start-up Password.
extern const char* const AnonymousPassword;
