#pragma once

// Window resources for the window tests: a record naming a background (or none) and the eight border
// images clockwise from the top-left corner, each with its offset.

#include "Resources/ImageResourceKernel.h"

#include <array>
#include <sstream>
#include <string>

namespace Ostrel::Tests
{
inline std::string windowRecord(const std::string& name, const std::string& background,
                                const std::array<std::string, 8>& borders,
                                const std::array<gx::vec2f, 8>& offsets = {})
{
    static const char* const parts[] = {"LeftTop",     "Top",    "RightTop",   "Right",
                                        "RightBottom", "Bottom", "LeftBottom", "Left"};
    std::ostringstream fields;
    if (!background.empty())
    {
        fields << "\"BackgroundImage\": \"" << background << "\", ";
    }
    for (int k = 0; k != 8; ++k)
    {
        fields << '"' << parts[k] << "Image\": \"" << borders[k] << "\", \"" << parts[k] << "Offset\": ["
               << offsets[k].x << ", " << offsets[k].y << "]" << (k != 7 ? ", " : "");
    }
    return resourceRecord("Meta_ResourceWindow", name, "ResourceWindow", fields.str());
}
} // namespace Ostrel::Tests
