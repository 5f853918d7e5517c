// The font file a face is drawn and measured from. The desktop may hold
// several revisions of one family (the Liberation fonts 1.07 and 2.x, for
// instance, which differ in some advances); the program takes the newest
// revision of the family and style asked for, whichever one the toolkit's
// own font matching would pick, so that layouts do not change with what
// else is installed.
#pragma once

#include <string>

namespace gui_detail {

struct FontFile {
  std::string path;  // empty: no installed file has the family
  int index = 0;     // face index within the file
  int revision = 0;  // the font's revision, 16.16 fixed point
};

// The newest installed file of the family with the weight and slant given.
FontFile NewestFontFile(const std::string& family, bool bold, bool italic);

}  // namespace gui_detail
