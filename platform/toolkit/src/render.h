// Drawing primitives of the toolkit: GDI+ for antialiased shapes and images,
// GDI for ClearType text.
#pragma once

#include <windows.h>

namespace toolkit {

// Starts GDI+ once for the process.
void EnsureGdiplus();

// Fills a rectangle with one colour, or a top-to-bottom gradient from
// `color` to `color2` when color2 is set; corners rounded by `round`.
void FillRect(HDC hdc, const RECT& rc, DWORD color, DWORD color2, SIZE round);
// A border of `size` pixels inside the rectangle.
void DrawBorder(HDC hdc, const RECT& rc, DWORD color, int size, SIZE round);
void DrawText(HDC hdc, const RECT& rc, const wchar_t* text, DWORD color, HFONT font, UINT style);
// Vector icons for title-bar buttons, drawn `scale` times their 96-DPI size;
// false for an unknown name.
bool DrawGlyph(HDC hdc, const RECT& rc, const wchar_t* glyph, DWORD color, float scale = 1.0f);

}  // namespace toolkit
