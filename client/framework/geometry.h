// Points, sizes and rectangles in pixels.
#pragma once

struct CPoint {
    int x = 0;
    int y = 0;
};

struct CSize {
    int cx = 0;
    int cy = 0;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // CRect(10, 5, 30, 5) is 20 wide but empty, since its height is 0. Swapped edges give negative
    // sizes and count as empty too.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
};
