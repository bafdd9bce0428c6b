// The operator's login page: where the page host starts and where the login
// page returns at each game entry.
#pragma once

inline constexpr wchar_t kStartUrl[] = L"https://play.tessarind.example/embed/5726";
