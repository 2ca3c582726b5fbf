// A user's text colour as the wire's colour code carries it: red, green and blue, each 0 to 255.
// The connection and the reply parser keep colours so; the windows make a QColor of them.
#pragma once

struct TextColour {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const TextColour& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};
