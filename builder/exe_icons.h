// The main icon of a built executable: an ICO file's images become RT_ICON
// resources 100, 200, ... and its directory the RT_GROUP_ICON "MAINICON".
#pragma once

#include <functional>
#include <string_view>

#include "exe/exe_trailer.h"

namespace torvan {

// Our own 32 x 32 16-colour icon, as an ICO file of 766 bytes.
const TBytes& DefaultIconFile();

// An ICO directory the resources can be made from: reserved 0, type 1,
// 1 to 655 images (their names i x 100 must fit 16 bits) and every image
// inside the file. The images themselves are not parsed.
bool IsUsableIconFile(TByteView ico);

// Where a resource of language 0 goes: added, or put in place of the one
// of the same type and name.
using TPutResource =
    std::function<void(std::string_view type, std::string_view name, TByteView data)>;

// Adds the images and the group; the file must be usable.
void AddMainIconResource(const TPutResource& put, TByteView ico);

} // namespace torvan
